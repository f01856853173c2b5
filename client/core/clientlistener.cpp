#include "client/core/clientlistener.h"

#include "net/boundedadmission.h"
#include "net/requestlistener.h"
#include "protocol/wire.h"

namespace parvane {

namespace {
constexpr int ListenQueue = 1024;
}

ClientListener::Options::Options()
    : port(ClientPort) {}

ClientListener::ClientListener(Options options, QObject* parent)
    : QObject(parent)
    , m_admission(std::make_unique<BoundedAdmission>(
          BoundedAdmission::Options{.acceptPeer = std::move(options.acceptPeer)}))
    , m_port(options.port) {
    RequestListener::Options listen;
    listen.address = options.address;
    listen.port = options.port;
    listen.admission = m_admission.get();
    // The relay's connections complete in the system before they are taken in; with a short
    // listen queue a burst overflows it, and the dropped connects wait for the system's retries
    // (1 s, 3 s, ...) and may outlast the relay's time-out.
    listen.backlog = ListenQueue;
    // It hears only the relay: ten read at once in the order they come (the defaults), 30 s
    // without data, 1 MiB.
    m_listener = std::make_unique<RequestListener>(std::move(listen));
    connect(m_listener.get(), &RequestListener::requestReceived, this,
            [this](const ReceivedRequest& request) { Q_EMIT requestReceived(request.lines); });
}

ClientListener::~ClientListener() = default;

bool ClientListener::listen() {
    return m_listener->listen();
}

QString ClientListener::errorString() const {
    return m_listener->errorString();
}

quint16 ClientListener::port() const {
    return m_port;
}

quint16 ClientListener::serverPort() const {
    return m_listener->serverPort();
}

} // namespace parvane
