/*
 * Computes the digest with OpenSSL's EVP interface, in a context that State owns. addData feeds
 * the context, and the first result() finishes it and keeps the digest.
 */
#include "platform/sha256/sha256.h"

#include <openssl/evp.h>

namespace parvane {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray digest; // once finished
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256()
    : m_state(std::make_unique<State>()) {
    EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result() {
    // A context can be finished only once, so later calls return the kept copy.
    if (m_state->digest.isEmpty()) {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char*>(digest.data()),
                           &length);
        // The buffer has room for the longest digest; SHA-256 fills 32 bytes of it.
        digest.truncate(length);
        m_state->digest = digest;
    }
    return m_state->digest;
}

} // namespace parvane
