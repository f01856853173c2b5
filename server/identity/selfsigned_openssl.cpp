/*
 * Makes a P-256 key and a certificate signed with it through libcrypto, and returns both as PEM
 * text. makeSelfSigned() creates the objects, build() fills in and signs the certificate, and
 * memory BIOs collect the text. Owning pointers free everything on each way out, and any failing
 * step gives no result.
 */
#include "server/identity/selfsigned.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace parvane::identity {

namespace {

// Turns a library's free function into a deleter type; unique_ptr does not call it for null.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// The data pointer leads into the BIO's own buffer, so the bytes are copied out while the BIO
// still lives.
QByteArray contentsOf(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// A random positive serial of 127 bits, as RFC 5280 asks for certificates that repeat no serial.
bool setRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // Clearing the top bit, 0xFF to 0x7F for example, keeps the number positive within sixteen
    // bytes.
    bytes[0] &= 0x7F;
    const Number serial(BN_bin2bn(bytes, sizeof bytes, nullptr));
    // Writes into the serial that the certificate owns; the temporary number is freed on return.
    return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate));
}

bool build(X509* certificate, EVP_PKEY* key, const QByteArray& commonName) {
    X509_NAME* name = X509_get_subject_name(certificate);
    // The order matters: the name gets its CN before it is copied as the issuer, and signing comes
    // last because it covers all the other fields. Version 2 means X.509 v3, as the field counts
    // from zero. The start lies a day back, so a clock up to a day slow still accepts the
    // certificate.
    return X509_set_version(certificate, 2) && setRandomSerial(certificate) &&
           X509_gmtime_adj(X509_getm_notBefore(certificate), -24 * 3600) &&
           ASN1_TIME_set_string(X509_getm_notAfter(certificate), "99991231235959Z") &&
           X509_set_pubkey(certificate, key) &&
           X509_NAME_add_entry_by_txt(
               name, "CN", MBSTRING_UTF8,
               reinterpret_cast<const unsigned char*>(commonName.constData()),
               int(commonName.size()), -1, 0) &&
           X509_set_issuer_name(certificate, name) && X509_sign(certificate, key, EVP_sha256()) > 0;
}

} // namespace

std::optional<SelfSigned> makeSelfSigned(const QString& commonName) {
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const Certificate certificate(X509_new());
    // The null checks come first, as build() uses both pointers unchecked.
    if (!key || !certificate || !build(certificate.get(), key.get(), commonName.toUtf8()))
        return std::nullopt;
    const Bio keyOut(BIO_new(BIO_s_mem()));
    const Bio certificateOut(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is written unencrypted.
    if (!keyOut || !certificateOut ||
        !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certificateOut.get(), certificate.get()))
        return std::nullopt;
    return SelfSigned{contentsOf(keyOut.get()), contentsOf(certificateOut.get())};
}

} // namespace parvane::identity
