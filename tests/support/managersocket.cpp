/*
 * Binds a Unix datagram socket in the constructor and hands out its messages one at a time through
 * next(), each stamped by a clock started at construction. When binding fails, next() returns an
 * empty message at once.
 */
#include "tests/support/managersocket.h"

#include <QDeadlineTimer>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace parvane::test {

ManagerSocket::ManagerSocket(const QByteArray& address) {
    m_clock.start();
    sockaddr_un name{};
    if (address.isEmpty() || size_t(address.size()) >= sizeof name.sun_path)
        return;
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path, address.constData(), size_t(address.size()));
    if (address.startsWith('@'))
        name.sun_path[0] = '\0';
    // The length covers just the bytes given, as each counted byte belongs to an abstract name:
    // "@abc" adds four to the offset of sun_path.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()));
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&name), length) == 0;
}

ManagerSocket::~ManagerSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

ManagerSocket::Message ManagerSocket::next(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    pollfd wait{m_fd, POLLIN, 0};
    if (!m_bound || ::poll(&wait, 1, int(deadline.remainingTime())) != 1)
        return {};
    char buffer[4096];
    // One call takes one datagram, cut to 4096 bytes if longer.
    const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
    return {QByteArray(buffer, size > 0 ? int(size) : 0), m_clock.elapsed()};
}

} // namespace parvane::test
