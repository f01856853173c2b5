/*
 * Holds a listening socket that never accepts and fills its queue with one connection of its own.
 * The constructor binds, listens, learns the port and then connects the filler; if a step fails,
 * m_filler stays -1 and isValid() is false.
 */
#include "tests/support/switchedoff.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane::test {

SwitchedOffComputer::SwitchedOffComputer(const QHostAddress& address, quint16 port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address.toIPv4Address());
    socklen_t length = sizeof local;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A queue of none holds one connection; the filler takes it.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return;
    // getsockname has overwritten local with the bound address, so a requested port 0 is now the
    // real port, which the filler connects to.
    m_port = ntohs(local.sin_port);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        m_filler = filler;
    else
        ::close(filler);
}

SwitchedOffComputer::~SwitchedOffComputer() {
    if (m_filler >= 0)
        ::close(m_filler);
    // Checked apart from the filler, since the listener may be open when a later step failed.
    if (m_listener >= 0)
        ::close(m_listener);
}

} // namespace parvane::test
