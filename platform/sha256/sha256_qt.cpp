/*
 * Hands the work to QCryptographicHash, whose result() may be called again, so no copy of the
 * digest is kept.
 */
#include "platform/sha256/sha256.h"

#include <QCryptographicHash>

namespace parvane {

struct Sha256::State {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256()
    : m_state(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes) {
    m_state->hash.addData(bytes);
}

QByteArray Sha256::result() {
    return m_state->hash.result();
}

} // namespace parvane
