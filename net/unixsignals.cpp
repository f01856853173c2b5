/*
 * Turns Unix signals into a Qt signal by way of a socket pair: the handler writes the number as
 * one byte at one end, and a notifier on the other end has the event loop read it and emit. The
 * process-wide s_writeFd links the handler to the instance and also marks that one is active.
 */
#include "net/unixsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

namespace {

// The handler reaches only process-wide state, and only a sig_atomic_t is safe to read there.
volatile sig_atomic_t s_writeFd = -1;

void onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_writeFd, &byte, 1);
}

// Reads errno, so call it straight after the failed call.
QString lastError(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(strerrordesc_np(errno));
}

} // namespace

UnixSignals::UnixSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (s_writeFd != -1) {
        m_error = QStringLiteral("another part of the program handles the signals");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        m_error = lastError("socketpair");
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes resume by themselves; poll() still returns EINTR.
    action.sa_flags = SA_RESTART;
    // Set before the first sigaction(), since a signal may arrive as soon as its handler is in
    // place.
    s_writeFd = m_fds[0];
    for (int signalNumber : signalNumbers) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            m_error = lastError("sigaction");
            // m_signals holds just those installed so far: if the second of three fails, only the
            // first is reset.
            uninstall();
            return;
        }
        m_signals.append(signalNumber);
    }
    // Made last, because its existence is what isInstalled() and the destructor go by.
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::readSignal);
}

UnixSignals::~UnixSignals() {
    if (m_notifier)
        uninstall();
}

void UnixSignals::uninstall() {
    // Default handling comes back first, so that no later signal runs the handler while the
    // descriptors go away.
    for (int signalNumber : std::exchange(m_signals, {}))
        ::signal(signalNumber, SIG_DFL);
    s_writeFd = -1;
    // The notifier must go before the descriptor it watches is closed.
    delete std::exchange(m_notifier, nullptr);
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void UnixSignals::readSignal() {
    // One byte for each activation; if more are waiting, the notifier fires again.
    unsigned char byte = 0;
    if (::read(m_fds[1], &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace parvane
