#pragma once
// A switched-off computer on a loopback address: a listener whose accept queue is kept full,
// so the system drops every further connection attempt and the caller's time-out decides.
// That is Linux's way, also under Wine; Windows itself refuses such attempts instead.

#include "net/socketapi.h"

#include <QHostAddress>

namespace parvane::test {

class SwitchedOffComputer {
public:
    // Port 0 takes any free port. isValid() tells whether the address and port could be held.
    SwitchedOffComputer(const QHostAddress& address, quint16 port = 0);
    ~SwitchedOffComputer();
    SwitchedOffComputer(const SwitchedOffComputer&) = delete;
    SwitchedOffComputer& operator=(const SwitchedOffComputer&) = delete;

    bool isValid() const { return m_filler != socketapi::NoSocket; }
    quint16 port() const { return m_port; }

private:
    socketapi::Socket m_listener = socketapi::NoSocket;
    socketapi::Socket m_filler = socketapi::NoSocket;
    quint16 m_port = 0;
};

} // namespace parvane::test
