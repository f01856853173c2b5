#include "net/listeningsocket.h"

#include "net/logging.h"

#include <QSocketNotifier>
#include <algorithm>

namespace parvane {

namespace {

// A shortage ends when accepts have worked for this long, also while connections keep coming
// so fast that the queue is never found empty.
constexpr qint64 ShortageOverMs = 1000;

} // namespace

ListeningSocket::ListeningSocket(QObject* parent)
    : QObject(parent)
    , m_pause(this) {
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &ListeningSocket::updateNotifier);
}

ListeningSocket::~ListeningSocket() {
    delete m_notifier;
    if (m_descriptor != socketapi::NoSocket)
        socketapi::close(m_descriptor);
}

bool ListeningSocket::listen(const QHostAddress& address, quint16 port, int backlog) {
    const socketapi::Socket socket = socketapi::listenTcp(address, port, backlog);
    const quint16 bound = socket == socketapi::NoSocket ? 0 : socketapi::localPort(socket);
    if (bound == 0) {
        m_error = QString::fromUtf8(socketapi::errorText(socketapi::lastError()));
        if (socket != socketapi::NoSocket)
            socketapi::close(socket);
        return false;
    }
    m_port = bound;
    m_descriptor = socket;
    m_error.clear();
    m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListeningSocket::incoming);
    updateNotifier();
    return true;
}

std::optional<ListeningSocket::Accepted> ListeningSocket::accept() {
    using socketapi::ErrorKind;
    if (m_descriptor == socketapi::NoSocket)
        return std::nullopt;
    for (;;) {
        if (std::optional<Accepted> accepted = socketapi::accept(m_descriptor)) {
            m_nextPause = FirstPause;
            if (m_shortage && m_shortage->sinceFailure.hasExpired(ShortageOverMs))
                endShortage();
            endPause();
            return accepted;
        }
        const int error = socketapi::lastError();
        const ErrorKind kind = socketapi::errorKind(error);
        // The connection failed while it waited, or it carries a network error that it had
        // (accept(2) says to take these as "try again"): the next connection may be fine.
        if (kind == ErrorKind::Interrupted || kind == ErrorKind::Aborted)
            continue;
        if (kind == ErrorKind::WouldBlock) {
            // A descriptor was free for a connection, had one waited.
            endShortage();
            endPause();
            return std::nullopt;
        }
        // No descriptor or no memory left for the connection (EMFILE, ENFILE, ENOBUFS,
        // ENOMEM), or an error this socket should never have: trying again at once would fail
        // the same way.
        failed(error);
        return std::nullopt;
    }
}

void ListeningSocket::failed(int error) {
    if (!m_shortage) {
        m_shortage = Shortage{{}, {}, 0};
        m_shortage->since.start();
        qCWarning(lcNet).nospace()
            << "cannot accept connections on port " << m_port << ": " << socketapi::errorText(error)
            << "; they wait in the queue meanwhile";
    }
    ++m_shortage->failed;
    m_shortage->sinceFailure.start();
    if (!m_pause.isActive()) {
        m_pause.start(m_nextPause);
        m_nextPause = std::min(2 * m_nextPause, LongestPause);
    }
    updateNotifier();
}

void ListeningSocket::endPause() {
    if (m_pause.isActive()) {
        m_pause.stop();
        updateNotifier();
    }
}

void ListeningSocket::endShortage() {
    if (!m_shortage)
        return;
    qCInfo(lcNet).nospace() << "accepting connections on port " << m_port << " again after "
                            << m_shortage->failed << " failed accepts in "
                            << m_shortage->since.elapsed() << " ms";
    m_shortage.reset();
}

void ListeningSocket::setAccepting(bool on) {
    m_accepting = on;
    updateNotifier();
}

bool ListeningSocket::isAccepting() const {
    return m_notifier && m_notifier->isEnabled();
}

void ListeningSocket::updateNotifier() {
    if (m_notifier)
        m_notifier->setEnabled(m_accepting && !m_pause.isActive());
}

} // namespace parvane
