#include "net/unixsignals.h"

#include <QList>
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

QString lastError(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(strerrordesc_np(errno));
}

} // namespace

struct UnixSignals::Handler {
    QList<int> signalNumbers; // those whose handler is installed
    int fds[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;

    ~Handler() {
        for (int signalNumber : signalNumbers)
            ::signal(signalNumber, SIG_DFL);
        s_writeFd = -1;
        delete notifier;
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

UnixSignals::UnixSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (s_writeFd != -1) {
        m_error = QStringLiteral("another part of the program handles the signals");
        return;
    }
    auto handler = std::make_unique<Handler>();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handler->fds) != 0) {
        m_error = lastError("socketpair");
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    s_writeFd = handler->fds[0];
    for (int signalNumber : signalNumbers) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            m_error = lastError("sigaction");
            return; // the handler undoes what was installed
        }
        handler->signalNumbers.append(signalNumber);
    }
    const int readFd = handler->fds[1];
    handler->notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, this);
    connect(handler->notifier, &QSocketNotifier::activated, this, [this, readFd] {
        unsigned char byte = 0;
        if (::read(readFd, &byte, 1) == 1)
            Q_EMIT received(byte);
    });
    m_handler = std::move(handler);
}

UnixSignals::~UnixSignals() = default;

} // namespace parvane
