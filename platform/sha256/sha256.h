#pragma once
// The SHA-256 of bytes given in pieces, for files on their way. Qt 6.4's QCryptographicHash
// runs the reference code of RFC 6234, which takes its input a byte at a time: 250 MB/s, an
// eighth of OpenSSL's libcrypto with the processor's SHA extensions, and the bound of an upload
// to the relay. So on Linux it is libcrypto's, which the relay's key needs anyway; elsewhere
// Qt's.

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace parvane {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The 32 bytes of what was added; the same on every later call, as nothing more is added.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace parvane
