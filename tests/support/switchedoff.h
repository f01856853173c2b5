#pragma once
// A switched-off computer on a loopback address: a listener whose accept queue is kept full,
// so the system drops every further connection attempt and the caller's time-out decides.

#include <QHostAddress>

namespace parvane::test {

class SwitchedOffComputer {
public:
    // Port 0 takes any free port. isValid() tells whether the address and port could be held.
    SwitchedOffComputer(const QHostAddress& address, quint16 port = 0);
    ~SwitchedOffComputer();
    SwitchedOffComputer(const SwitchedOffComputer&) = delete;
    SwitchedOffComputer& operator=(const SwitchedOffComputer&) = delete;

    bool isValid() const { return m_filler >= 0; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

} // namespace parvane::test
