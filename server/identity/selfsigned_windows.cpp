#include "server/identity/selfsigned.h"

#include <QDateTime>
#include <memory>

#include <windows.h>

#include <bcrypt.h>

namespace parvane::identity {

// Windows makes and uses the key (CNG: ECDSA P-256, SHA-256, the system's random numbers), and
// the certificate and the key's file are written here in DER as OpenSSL writes them on Linux:
// CryptoAPI's own self-signed certificates need a key in a key store, and a key there is
// exported in PKCS #8 only from a store that allows it.
namespace {

// A DER element: its tag, its length (short or long form), its contents.
QByteArray der(quint8 tag, const QByteArray& contents) {
    QByteArray element(1, char(tag));
    const qsizetype length = contents.size();
    if (length >= 0x100)
        element += char(0x82) + QByteArray(1, char(length >> 8));
    else if (length >= 0x80)
        element += char(0x81);
    element += char(length & 0xFF);
    return element + contents;
}

QByteArray sequence(const QByteArray& contents) {
    return der(0x30, contents);
}

// A non-negative INTEGER from its big-endian bytes, in the fewest bytes DER allows.
QByteArray integer(QByteArray bytes) {
    while (bytes.size() > 1 && bytes.at(0) == 0 && !(bytes.at(1) & 0x80))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || (bytes.at(0) & 0x80))
        bytes.prepend('\0');
    return der(0x02, bytes);
}

QByteArray bitString(const QByteArray& bytes) {
    return der(0x03, '\0' + bytes);
}

// 1.2.840.10045.2.1 (an EC public key), 1.2.840.10045.3.1.7 (the curve P-256) and
// 1.2.840.10045.4.3.2 (ECDSA with SHA-256), encoded.
const QByteArray EcPublicKey = QByteArray::fromHex("06072a8648ce3d0201");
const QByteArray P256 = QByteArray::fromHex("06082a8648ce3d030107");
const QByteArray EcdsaWithSha256 = sequence(QByteArray::fromHex("06082a8648ce3d040302"));

QByteArray commonNameOf(const QString& commonName) {
    const QByteArray attribute = QByteArray::fromHex("0603550403") + der(0x0C, commonName.toUtf8());
    return sequence(der(0x31, sequence(attribute)));
}

QByteArray pem(const char* label, const QByteArray& der) {
    const QByteArray base64 = der.toBase64();
    QByteArray text = QByteArray("-----BEGIN ") + label + "-----\n";
    for (qsizetype at = 0; at < base64.size(); at += 64)
        text += base64.mid(at, 64) + '\n';
    return text + "-----END " + label + "-----\n";
}

struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const {
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};
struct KeyCloser {
    void operator()(BCRYPT_KEY_HANDLE key) const { BCryptDestroyKey(key); }
};
using Algorithm = std::unique_ptr<void, AlgorithmCloser>;
using Key = std::unique_ptr<void, KeyCloser>;

Algorithm open(const wchar_t* name) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, 0)))
        return nullptr;
    return Algorithm(algorithm);
}

// The key's three numbers: the point X, Y and the private d, 32 bytes each.
struct EcKey {
    QByteArray x, y, d;
    QByteArray point() const { return '\x04' + x + y; }
};

std::optional<EcKey> exportKey(BCRYPT_KEY_HANDLE key) {
    UCHAR blob[sizeof(BCRYPT_ECCKEY_BLOB) + 3 * 32];
    ULONG length = 0;
    if (!BCRYPT_SUCCESS(
            BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob, sizeof blob, &length, 0)) ||
        length != sizeof blob || reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob)->cbKey != 32)
        return std::nullopt;
    const auto* numbers = reinterpret_cast<const char*>(blob + sizeof(BCRYPT_ECCKEY_BLOB));
    return EcKey{QByteArray(numbers, 32), QByteArray(numbers + 32, 32),
                 QByteArray(numbers + 64, 32)};
}

// The ECDSA signature of the bytes' SHA-256, as DER's two INTEGERs.
std::optional<QByteArray> sign(BCRYPT_KEY_HANDLE key, const QByteArray& bytes) {
    const Algorithm sha256 = open(BCRYPT_SHA256_ALGORITHM);
    UCHAR hash[32];
    UCHAR signature[64];
    ULONG length = 0;
    if (!sha256 ||
        !BCRYPT_SUCCESS(BCryptHash(sha256.get(), nullptr, 0,
                                   reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.constData())),
                                   ULONG(bytes.size()), hash, sizeof hash)) ||
        !BCRYPT_SUCCESS(BCryptSignHash(key, nullptr, hash, sizeof hash, signature, sizeof signature,
                                       &length, 0)) ||
        length != sizeof signature)
        return std::nullopt;
    const auto* halves = reinterpret_cast<const char*>(signature);
    return sequence(integer(QByteArray(halves, 32)) + integer(QByteArray(halves + 32, 32)));
}

// A random positive serial of at most 127 bits, as RFC 5280 asks for certificates that repeat
// no serial; its first byte has a bit set, so that DER keeps all sixteen.
std::optional<QByteArray> randomSerial() {
    QByteArray bytes(16, '\0');
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                        ULONG(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::nullopt;
    bytes[0] = char((bytes.at(0) & 0x3F) | 0x40);
    return integer(bytes);
}

} // namespace

std::optional<SelfSigned> makeSelfSigned(const QString& commonName) {
    const Algorithm ecdsa = open(BCRYPT_ECDSA_P256_ALGORITHM);
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!ecdsa || !BCRYPT_SUCCESS(BCryptGenerateKeyPair(ecdsa.get(), &handle, 256, 0)))
        return std::nullopt;
    const Key key(handle);
    const std::optional<EcKey> numbers =
        BCRYPT_SUCCESS(BCryptFinalizeKeyPair(handle, 0)) ? exportKey(handle) : std::nullopt;
    const std::optional<QByteArray> serial = randomSerial();
    if (!numbers || !serial)
        return std::nullopt;

    const QByteArray name = commonNameOf(commonName);
    // From a day ago, as UTCTime, until the end of 9999, as GeneralizedTime.
    const QByteArray notBefore = QDateTime::currentDateTimeUtc()
                                     .addDays(-1)
                                     .toString(QStringLiteral("yyMMddHHmmss"))
                                     .toLatin1() +
                                 'Z';
    const QByteArray validity = sequence(der(0x17, notBefore) + der(0x18, "99991231235959Z"));
    const QByteArray publicKey =
        sequence(sequence(EcPublicKey + P256) + bitString(numbers->point()));
    const QByteArray toBeSigned = sequence(der(0xA0, integer("\x02")) + *serial + EcdsaWithSha256 +
                                           name + validity + name + publicKey);
    const std::optional<QByteArray> signature = sign(handle, toBeSigned);
    if (!signature)
        return std::nullopt;
    const QByteArray certificate = sequence(toBeSigned + EcdsaWithSha256 + bitString(*signature));

    // PKCS #8 around the key as SEC 1 writes it, with its public point.
    const QByteArray ecPrivateKey =
        sequence(integer("\x01") + der(0x04, numbers->d) + der(0xA1, bitString(numbers->point())));
    const QByteArray privateKeyInfo = sequence(
        integer(QByteArray(1, '\0')) + sequence(EcPublicKey + P256) + der(0x04, ecPrivateKey));
    return SelfSigned{pem("PRIVATE KEY", privateKeyInfo), pem("CERTIFICATE", certificate)};
}

} // namespace parvane::identity
