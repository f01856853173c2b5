#include "server/identity/selfsigned.h"

#include <qt_windows.h>

#include <wincrypt.h>

namespace parvane::identity {

namespace {

// As strong as the P-256 key of the relay on Linux.
constexpr DWORD KeyBits = 3072;

// A key set of no name that lives in this process only: making a key leaves nothing in the
// user's or the machine's key store; the key goes to the relay's own file alone.
class Provider {
public:
    Provider() {
        if (!CryptAcquireContextW(&m_handle, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            m_handle = 0;
    }
    ~Provider() {
        if (m_key)
            CryptDestroyKey(m_key);
        if (m_handle)
            CryptReleaseContext(m_handle, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    bool makeKey() {
        return m_handle &&
               CryptGenKey(m_handle, AT_SIGNATURE, (KeyBits << 16) | CRYPT_EXPORTABLE, &m_key);
    }
    HCRYPTPROV handle() const { return m_handle; }
    HCRYPTKEY key() const { return m_key; }

private:
    HCRYPTPROV m_handle = 0;
    HCRYPTKEY m_key = 0;
};

// The key's DER is written here: Windows' encoder of private keys (CryptEncodeObjectEx with
// PKCS_RSA_PRIVATE_KEY) is missing in Wine, where this is tested, and Qt has no ASN.1 writer.
QByteArray der(char tag, const QByteArray& content) {
    QByteArray out(1, tag);
    if (content.size() < 0x80) {
        out.append(char(content.size()));
    } else {
        QByteArray length;
        for (qsizetype left = content.size(); left > 0; left >>= 8)
            length.prepend(char(left & 0xFF));
        out.append(char(0x80 | length.size())).append(length);
    }
    return out + content;
}

// A positive INTEGER from CryptoAPI's little-endian bytes.
QByteArray derInteger(const BYTE* littleEndian, DWORD size) {
    QByteArray value;
    for (DWORD i = size; i-- > 0;)
        value.append(char(littleEndian[i]));
    while (value.size() > 1 && value.at(0) == 0)
        value.remove(0, 1);
    if (value.isEmpty() || (uchar(value.at(0)) & 0x80))
        value.prepend('\0');
    return der(0x02, value);
}

// PKCS #8 from a PRIVATEKEYBLOB: after its headers the modulus, the two primes, their
// exponents, the coefficient and the private exponent, each little-endian.
QByteArray pkcs8(const QByteArray& blob) {
    const auto* header = reinterpret_cast<const RSAPUBKEY*>(blob.constData() + sizeof(BLOBHEADER));
    const DWORD whole = KeyBits / 8;
    const DWORD half = KeyBits / 16;
    if (blob.size() < qsizetype(sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + 2 * whole + 5 * half) ||
        header->magic != 0x32415352 /* "RSA2" */ || header->bitlen != KeyBits)
        return {};
    const auto* at = reinterpret_cast<const BYTE*>(header + 1);
    const auto next = [&at](DWORD size) {
        const BYTE* field = at;
        at += size;
        return field;
    };
    const BYTE* modulus = next(whole);
    const BYTE* prime1 = next(half);
    const BYTE* prime2 = next(half);
    const BYTE* exponent1 = next(half);
    const BYTE* exponent2 = next(half);
    const BYTE* coefficient = next(half);
    const BYTE* privateExponent = next(whole);
    const QByteArray zero = der(0x02, QByteArray(1, '\0'));
    const QByteArray rsaKey =
        der(0x30, zero + derInteger(modulus, whole) +
                      derInteger(reinterpret_cast<const BYTE*>(&header->pubexp), sizeof(DWORD)) +
                      derInteger(privateExponent, whole) + derInteger(prime1, half) +
                      derInteger(prime2, half) + derInteger(exponent1, half) +
                      derInteger(exponent2, half) + derInteger(coefficient, half));
    // rsaEncryption (1.2.840.113549.1.1.1) with no parameters
    const QByteArray algorithm = QByteArray::fromHex("300d06092a864886f70d0101010500");
    return der(0x30, zero + algorithm + der(0x04, rsaKey));
}

QByteArray exportedKey(HCRYPTKEY key) {
    DWORD size = 0;
    if (!CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size))
        return {};
    QByteArray blob(qsizetype(size), '\0');
    if (!CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, reinterpret_cast<BYTE*>(blob.data()), &size))
        return {};
    blob.resize(size);
    return pkcs8(blob);
}

// The subject "CN=<name>" as a UTF8String, whatever the name holds.
QByteArray subjectName(const QString& commonName) {
    std::wstring name = commonName.toStdWString();
    CERT_RDN_ATTR attribute{
        const_cast<char*>(szOID_COMMON_NAME),
        CERT_RDN_UTF8_STRING,
        {DWORD(name.size() * sizeof(wchar_t)), reinterpret_cast<BYTE*>(name.data())}};
    CERT_RDN rdn{1, &attribute};
    CERT_NAME_INFO info{1, &rdn};
    DWORD size = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_NAME, &info, 0, nullptr, nullptr, &size))
        return {};
    QByteArray encoded(qsizetype(size), '\0');
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_NAME, &info, 0, nullptr,
                             reinterpret_cast<BYTE*>(encoded.data()), &size))
        return {};
    encoded.resize(size);
    return encoded;
}

SYSTEMTIME dayAgo() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 24ULL * 3600 * 10'000'000; // 100 ns ticks
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME start;
    FileTimeToSystemTime(&then, &start);
    return start;
}

QByteArray pem(const char* label, const QByteArray& der) {
    const QByteArray base64 = der.toBase64();
    QByteArray out = "-----BEGIN " + QByteArray(label) + "-----\n";
    for (qsizetype i = 0; i < base64.size(); i += 64)
        out += base64.mid(i, 64) + '\n';
    return out + "-----END " + QByteArray(label) + "-----\n";
}

} // namespace

// RSA: Qt 6.4's schannel backend hands the local key to Windows in a PKCS #12 of its own
// making, which it writes for RSA (and DSA) keys only; an EC key never gets to the handshake.
QSsl::KeyAlgorithm selfSignedKeyAlgorithm() {
    return QSsl::Rsa;
}

std::optional<SelfSigned> makeSelfSigned(const QString& commonName) {
    Provider provider;
    QByteArray subject = subjectName(commonName);
    if (!provider.makeKey() || subject.isEmpty())
        return std::nullopt;
    CERT_NAME_BLOB name{DWORD(subject.size()), reinterpret_cast<BYTE*>(subject.data())};
    CRYPT_ALGORITHM_IDENTIFIER signature{const_cast<char*>(szOID_RSA_SHA256RSA), {0, nullptr}};
    SYSTEMTIME start = dayAgo();
    SYSTEMTIME end{9999, 12, 0, 31, 23, 59, 59, 0};
    // Signed by the new key; the system gives it a random serial.
    const PCCERT_CONTEXT certificate =
        CertCreateSelfSignCertificate(provider.handle(), &name, CERT_CREATE_SELFSIGN_NO_KEY_INFO,
                                      nullptr, &signature, &start, &end, nullptr);
    if (!certificate)
        return std::nullopt;
    const QByteArray certificateDer(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                    qsizetype(certificate->cbCertEncoded));
    CertFreeCertificateContext(certificate);
    const QByteArray key = exportedKey(provider.key());
    if (key.isEmpty())
        return std::nullopt;
    return SelfSigned{pem("PRIVATE KEY", key), pem("CERTIFICATE", certificateDer)};
}

} // namespace parvane::identity
