/*
 * Carries a signal from its handler into the Qt event loop through a socket pair. The handler
 * writes the signal's number as one byte to the first end; the notifier on the second end reads it
 * and emits sessionEnding outside the handler.
 */
#include "sessionend.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler can reach only process-wide state; it just writes the signal's number.
volatile sig_atomic_t s_writeFd = -1;

void onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_writeFd, &byte, 1);
}

} // namespace

SessionEndNotifier::SessionEndNotifier(QObject* parent)
    : QObject(parent) {
    // A descriptor already set means another instance is installed; this one then stays without a
    // notifier.
    if (s_writeFd != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    s_writeFd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndNotifier::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : EndSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

SessionEndNotifier::~SessionEndNotifier() {
    if (!m_notifier)
        return;
    // The handlers go first, so that none writes to a closed descriptor.
    for (int signalNumber : EndSignals)
        ::signal(signalNumber, SIG_DFL);
    s_writeFd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void SessionEndNotifier::readSignal() {
    unsigned char byte = 0;
    // Further bytes stay in the socket and activate the notifier again.
    if (::read(m_fds[1], &byte, 1) == 1)
        Q_EMIT sessionEnding(byte);
}

} // namespace parvane
