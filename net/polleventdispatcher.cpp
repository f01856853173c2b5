#include "net/polleventdispatcher.h"

#include "net/logging.h"
#include "net/socketapi.h"

#include <QCoreApplication>
#include <cstdlib>
#include <utility>

#include <winsock2.h>

namespace parvane {

struct PollEventDispatcher::Polled : WSAPOLLFD {};

namespace {

// WSAPoll() takes only these; a socket's end and its errors come whatever was asked.
constexpr SHORT AskedFor[3] = {POLLRDNORM, POLLWRNORM, POLLRDBAND};
constexpr SHORT EventsOf[3] = {POLLRDNORM | POLLHUP | POLLERR, POLLWRNORM | POLLHUP | POLLERR,
                               POLLRDBAND};

// A datagram socket on loopback that sends to its own address: what other threads send, the
// loop reads. Datagrams, so that no wake-up waits for an earlier one to be acknowledged.
SOCKET wakeSocket() {
    const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof own;
    u_long on = 1;
    const bool made = socket != INVALID_SOCKET &&
                      ::bind(socket, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0 &&
                      ::getsockname(socket, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
                      ::connect(socket, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0 &&
                      ioctlsocket(socket, FIONBIO, &on) == 0;
    if (!made) {
        // A thread without its event loop cannot do anything it is there for.
        qCCritical(lcNet, "poll event dispatcher: no wake-up socket: %s",
                   socketapi::errorText(WSAGetLastError()));
        std::abort();
    }
    return socket;
}

} // namespace

// Winsock is started for the dispatcher's own socket, and ended with it.
PollEventDispatcher::PollEventDispatcher(QObject* parent)
    : OwnEventDispatcher(parent) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_wake = qintptr(wakeSocket());
}

PollEventDispatcher::~PollEventDispatcher() {
    closesocket(SOCKET(m_wake));
    WSACleanup();
}

void PollEventDispatcher::watchChanged(qintptr, Watch*) {
    m_changed = true;
}

// The set to poll, made again only after the watches changed.
void PollEventDispatcher::rebuild() {
    m_changed = false;
    m_polled.resize(1 + size_t(watches().size()));
    m_serials.resize(m_polled.size());
    m_polled[0] = {{SOCKET(m_wake), POLLRDNORM, 0}};
    m_serials[0] = 0;
    size_t i = 1;
    for (auto watch = watches().cbegin(); watch != watches().cend(); ++watch, ++i) {
        SHORT events = 0;
        for (int type = 0; type < 3; ++type)
            events |= watch->notifiers[type] ? AskedFor[type] : 0;
        m_polled[i] = {{SOCKET(watch.key()), events, 0}};
        m_serials[i] = watch->serial;
    }
}

int PollEventDispatcher::waitAndActivate(int timeout, bool notifiers) {
    if (m_changed)
        rebuild();
    const int ready = WSAPoll(m_polled.data(), ULONG(m_polled.size()), timeout);
    if (ready < 0 && !std::exchange(m_waitFailed, true))
        qCCritical(lcNet, "poll event dispatcher: cannot wait: %s",
                   socketapi::errorText(WSAGetLastError()));
    return ready > 0 ? activate(notifiers) : 0;
}

// Drains the wake-up and, when asked, tells the notifiers of the ready sockets; what they are
// not told of now, the next poll reports again. Notifiers that change the watches meanwhile
// change only the next turn's set.
int PollEventDispatcher::activate(bool notifiers) {
    if (m_polled[0].revents) {
        char drained[64];
        while (::recv(SOCKET(m_wake), drained, sizeof drained, 0) > 0) {
        }
    }
    int activated = 0;
    for (size_t i = 1; notifiers && i < m_polled.size(); ++i) {
        const SHORT events = m_polled[i].revents;
        for (int type = 0; events && type < 3; ++type) {
            if (events & EventsOf[type])
                activated += tell(qintptr(m_polled[i].fd), m_serials[i], type);
        }
    }
    return activated;
}

void PollEventDispatcher::wakeWait() {
    const char byte = 0;
    ::send(SOCKET(m_wake), &byte, 1, 0);
}

} // namespace parvane
