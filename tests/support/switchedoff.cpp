/*
 * Keeps a listener's queue full with one connection that is never accepted. Both sockets stay open
 * until the destructor; a failure on the way leaves m_filler at NoSocket, which isValid() reports.
 */
#include "tests/support/switchedoff.h"

namespace parvane::test {

SwitchedOffComputer::SwitchedOffComputer(const QHostAddress& address, quint16 port) {
    // A queue of none holds one connection; the filler takes it.
    m_listener = socketapi::listenTcp(address, port, 0);
    // With port 0 the system picks the port, so the real number is read back here.
    m_port = m_listener == socketapi::NoSocket ? 0 : socketapi::localPort(m_listener);
    if (m_port == 0)
        return;
    const socketapi::Socket filler = socketapi::openTcp();
    if (filler == socketapi::NoSocket)
        return;
    if (socketapi::connectWithin(filler, address.toIPv4Address(), m_port, std::chrono::seconds(10)))
        m_filler = filler;
    else
        socketapi::close(filler);
}

SwitchedOffComputer::~SwitchedOffComputer() {
    if (m_filler != socketapi::NoSocket)
        socketapi::close(m_filler);
    if (m_listener != socketapi::NoSocket)
        socketapi::close(m_listener);
}

} // namespace parvane::test
