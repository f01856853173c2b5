/*
 * Gathers what peers send to a set of listening IPv4 addresses and passes a connection's bytes to
 * a callback in one piece when it ends. The constructor opens the sockets, registers them with
 * epoll and starts the thread; run() then accepts, reads and makes the callback on that thread.
 * The listener list stays unchanged while the thread runs, so it is read without a lock. The
 * destructor wakes the thread through an eventfd and joins it before closing the descriptors they
 * share.
 */
#include "bench/server/sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace parvane::bench {

Sink::Sink(const std::vector<QHostAddress>& addresses, quint16 port, Received received)
    : m_received(std::move(received)) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{EPOLLIN, {.fd = m_wake}};
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
    for (const QHostAddress& address : addresses) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(address.toIPv4Address());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(fd, 4096) != 0) {
            ::close(fd);
            throw std::runtime_error("cannot listen on " + address.toString().toStdString());
        }
        epoll_event event{EPOLLIN, {.fd = fd}};
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        m_listeners.push_back(fd);
    }
    // Started last, because run() uses the epoll descriptor, the eventfd and the listener list at
    // once.
    m_thread = std::jthread([this] { run(); });
}

Sink::~Sink() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    for (const int fd : m_listeners)
        ::close(fd);
    ::close(m_wake);
    ::close(m_epoll);
}

void Sink::run() {
    std::unordered_map<int, std::string> open;
    const auto isListener = [this](int fd) {
        for (const int l : m_listeners) {
            if (l == fd)
                return true;
        }
        return false;
    };
    epoll_event events[256];
    char buffer[65536];
    for (;;) {
        // A failed wait returns -1, so the loop below runs zero times and the wait is repeated.
        const int n = ::epoll_wait(m_epoll, events, 256, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake) {
                // Connections still open at shutdown are closed without a call to m_received;
                // their partial bytes are dropped.
                for (const auto& [connection, bytes] : open)
                    ::close(connection);
                return;
            }
            if (isListener(fd)) {
                for (int c;
                     (c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    epoll_event event{EPOLLIN, {.fd = c}};
                    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c, &event);
                    // Enters the connection before any data, so that shutdown also closes one that
                    // has sent nothing.
                    open[c];
                }
                continue;
            }
            for (;;) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    open[fd].append(buffer, size_t(got));
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                m_received(open[fd]); // the end of the data, or an error
                open.erase(fd);
                ::close(fd);
                break;
            }
        }
    }
}

} // namespace parvane::bench
