#include "server/app/servicenotifier.h"

#include "server/filerelay/sizetext.h"
#include "server/relaylog.h"
#include "server/relayserver.h"

namespace parvane {

QByteArray statusLine(const RelayCounts& counts,
                      const std::optional<spool::SpoolCounters>& spooled) {
    QByteArray line = "Users: " + QByteArray::number(counts.users) +
                      ", received: " + QByteArray::number(counts.received) +
                      ", sent: " + QByteArray::number(counts.sent);
    if (spooled) {
        line += ", files: " + QByteArray::number(spooled->files) + " (" +
                files::sizeText(spooled->bytes, files::SizeUnits::English).toUtf8() + ')';
        if (spooled->uploading > 0)
            line += ", uploads: " + QByteArray::number(spooled->uploading);
    }
    return line;
}

ServiceNotifier::ServiceNotifier(const NotifyTarget& target, QObject* parent)
    : QObject(parent)
    , m_socket(target.socket)
    , m_watchdog(target.watchdog) {
    if (!target.socket.isEmpty() && !m_socket.isOpen())
        qCWarning(relayLog).noquote() << "cannot reach the service manager at" << target.socket;
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, &ServiceNotifier::sendStatus);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &ServiceNotifier::checkAlive);
}

void ServiceNotifier::follow(RelayServer& relay) {
    m_relay = &relay;
    connect(&relay, &RelayServer::countsChanged, this, &ServiceNotifier::showCounts);
}

void ServiceNotifier::ready() {
    if (!m_socket.isOpen() || m_ready)
        return;
    m_ready = true;
    m_shown = statusLine(m_counts, m_files);
    m_sinceStatus.start();
    send("READY=1\nSTATUS=" + *m_shown);
    if (m_watchdog.count() > 0 && m_relay) {
        m_watchdogTimer.start(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_watchdog / 2));
        checkAlive();
    }
}

void ServiceNotifier::stopping() {
    m_ready = false;
    m_statusTimer.stop();
    m_watchdogTimer.stop();
    if (m_socket.isOpen())
        send("STOPPING=1");
}

void ServiceNotifier::showCounts(const RelayCounts& counts) {
    m_counts = counts;
    statusChanged();
}

void ServiceNotifier::showFiles(const spool::SpoolCounters& spooled) {
    m_files = spooled;
    statusChanged();
}

void ServiceNotifier::statusChanged() {
    if (!m_ready || m_statusTimer.isActive())
        return; // the latest counts go with READY=1 or when the timer fires
    const auto wait = StatusPace - std::chrono::milliseconds(m_sinceStatus.elapsed());
    if (wait.count() > 0)
        m_statusTimer.start(wait);
    else
        sendStatus();
}

void ServiceNotifier::sendStatus() {
    const QByteArray line = statusLine(m_counts, m_files);
    if (m_shown == line)
        return;
    m_shown = line;
    m_sinceStatus.start();
    send("STATUS=" + line);
}

void ServiceNotifier::checkAlive() {
    // One check at a time: threads that hang get no pile of them, and no keep-alive.
    if (m_checking)
        return;
    m_checking = true;
    m_relay->whenResponsive(this, [this] {
        m_checking = false;
        if (m_ready)
            send("WATCHDOG=1");
    });
}

void ServiceNotifier::send(const QByteArray& message) {
    if (!m_socket.send(message))
        qCDebug(relayLog).noquote() << "the service manager missed" << message.left(16);
}

} // namespace parvane
