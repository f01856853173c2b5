/*
 * Relays one connection at a time on a thread of its own. The constructor opens a loopback
 * listener and starts that thread, which reads a request until its sender ends it, resolves the
 * host in its second line and sends the same bytes on to that host at the client port. The
 * destructor shuts the listener down, which ends the loop. Nothing runs in parallel, so a slow
 * sender or connect holds up the connections behind it.
 */
#include "bench/server/referencerelay.h"

#include "net/resolver.h"
#include "protocol/entry.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane::bench {

ReferenceRelay::ReferenceRelay(const Resolver& resolver, quint16 clientPort)
    : m_resolver(resolver)
    , m_clientPort(clientPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(m_listener, 128);
    // The bind asked for port 0, so the system chose one; it is read back here.
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_thread = std::jthread([this] { run(); });
}

ReferenceRelay::~ReferenceRelay() {
    ::shutdown(m_listener, SHUT_RDWR); // wakes accept()
    // run() uses the listener until accept4() fails, so the descriptor is closed only after the
    // join.
    m_thread.join();
    ::close(m_listener);
}

void ReferenceRelay::run() {
    pthread_setname_np(pthread_self(), ThreadName);
    for (;;) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        relayOne(connection);
        ::close(connection);
    }
}

void ReferenceRelay::relayOne(int connection) {
    QByteArray request;
    char buffer[16384];
    for (ssize_t got; (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
        request.append(buffer, got);
    const qsizetype first = request.indexOf("\r\n");
    const qsizetype second = request.indexOf("\r\n", first + 2);
    if (first < 0 || second < 0)
        return;
    // In "A\r\nB (h)\r\nC" first is 1 and second is 8, so the five bytes from 3 on, "B (h)", are
    // resolved.
    const auto address =
        m_resolver.resolve(entryHostToEnd(request.mid(first + 2, second - first - 2)));
    if (!address)
        return;
    const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(m_clientPort);
    peer.sin_addr.s_addr = htonl(address->toIPv4Address());
    if (::connect(out, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        ::send(out, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        ::shutdown(out, SHUT_RDWR);
    }
    ::close(out);
}

} // namespace parvane::bench
