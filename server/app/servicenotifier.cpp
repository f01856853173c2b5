/*
 * Passes the relay's state on to a ServiceManager. showCounts and showFiles store the latest
 * counters at any time, but no status line goes out before ready(). After that a one-shot timer
 * spaces the lines, while a repeating one starts the checks whose answers send the keep-alives.
 * watch() has to come before ready(), which arms the watchdog timer only if a check is there.
 */
#include "server/app/servicenotifier.h"

#include "server/filerelay/sizetext.h"
#include "server/relaylog.h"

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

ServiceNotifier::ServiceNotifier(std::unique_ptr<ServiceManager> manager, NotifierPace pace,
                                 QObject* parent)
    : QObject(parent)
    , m_manager(std::move(manager))
    , m_statusPace(pace.status)
    , m_now(pace.now ? std::move(pace.now) : [] { return Clock::now(); }) {
    connect(m_manager.get(), &ServiceManager::stopRequested, this, &ServiceNotifier::stopRequested);
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, &ServiceNotifier::sendStatus);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &ServiceNotifier::checkAlive);
}

void ServiceNotifier::watch(ResponsiveCheck check) {
    m_responsive = std::move(check);
}

void ServiceNotifier::ready() {
    if (!m_manager->isPresent() || m_ready)
        return;
    m_ready = true;
    // The line sent with READY=1 counts as the first status line: the pace runs from it, and an
    // equal line is not sent again.
    m_shown = statusLine(m_counts, m_files);
    m_statusAt = m_now();
    told(m_manager->ready(*m_shown), "READY");
    if (const std::chrono::microseconds watchdog = m_manager->watchdog();
        watchdog.count() > 0 && m_responsive) {
        // Half the interval leaves room for a slow answer: a 30 s watchdog is fed every 15 s. The
        // first check runs at once, not after the first half.
        m_watchdogTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(watchdog / 2));
        checkAlive();
    }
}

void ServiceNotifier::stopping() {
    // Also silences a check still under way: its answer finds m_ready false and sends no
    // keep-alive after STOPPING=1.
    m_ready = false;
    m_statusTimer.stop();
    m_watchdogTimer.stop();
    if (m_manager->isPresent())
        told(m_manager->stopping(), "STOPPING");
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
    // Rounded up, so that 0.4 ms left still waits 1 ms; cut off, it would be zero and the line
    // would go too early.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_statusAt + m_statusPace - m_now());
    if (wait.count() > 0)
        m_statusTimer.start(wait);
    else
        sendStatus();
}

void ServiceNotifier::sendStatus() {
    const QByteArray line = statusLine(m_counts, m_files);
    // Counters that went back to what is shown send nothing and leave m_statusAt alone, so the
    // next real change need not wait longer.
    if (m_shown == line)
        return;
    m_shown = line;
    m_statusAt = m_now();
    told(m_manager->status(line), "STATUS");
}

void ServiceNotifier::checkAlive() {
    // One check at a time: threads that hang get no pile of them, and no keep-alive.
    if (m_checking)
        return;
    // Set before the call: if the answer came during it, setting this afterwards would block every
    // later check.
    m_checking = true;
    m_responsive(this, [this] {
        m_checking = false;
        if (m_ready)
            told(m_manager->alive(), "WATCHDOG");
    });
}

void ServiceNotifier::told(bool received, const char* what) {
    if (!received)
        qCDebug(relayLog) << "the service manager missed" << what;
}

} // namespace parvane
