#include "net/unixsignals.h"

#include <QList>
#include <QMetaObject>
#include <csignal>
#include <mutex>
#include <optional>

#include <windows.h>

namespace parvane {

namespace {

// The system calls the handler on a thread of its own; the instance is reached under the lock.
std::mutex s_guard;
UnixSignals* s_instance = nullptr;
QList<int> s_signalNumbers;

// Whether the process runs in the window station the user sees: a service's does not, and a
// service lives on after the logoff of a user.
bool inUserSession() {
    USEROBJECTFLAGS flags{};
    return GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                     nullptr) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

std::optional<int> signalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    case CTRL_LOGOFF_EVENT:
        if (inUserSession())
            return SIGTERM;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const std::optional<int> signalNumber = signalOf(event);
    if (!signalNumber)
        return FALSE; // the system's own handling
    {
        const std::lock_guard lock(s_guard);
        if (!s_instance || !s_signalNumbers.contains(*signalNumber))
            return FALSE;
        UnixSignals* instance = s_instance;
        QMetaObject::invokeMethod(
            instance, [instance, number = *signalNumber] { Q_EMIT instance->received(number); },
            Qt::QueuedConnection);
    }
    if (*signalNumber == SIGTERM)
        Sleep(INFINITE); // until the program has ended, which ends this thread too
    return TRUE;
}

} // namespace

struct UnixSignals::Handler {
    ~Handler() {
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        const std::lock_guard lock(s_guard);
        s_instance = nullptr;
        s_signalNumbers.clear();
    }
};

UnixSignals::UnixSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    const std::lock_guard lock(s_guard);
    if (s_instance) {
        m_error = QStringLiteral("another part of the program handles the signals");
        return;
    }
    for (int signalNumber : signalNumbers) {
        if (signalNumber != SIGINT && signalNumber != SIGTERM) {
            m_error = QStringLiteral("signal %1: no console event stands for it").arg(signalNumber);
            return;
        }
    }
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        m_error = QStringLiteral("SetConsoleCtrlHandler: error %1").arg(GetLastError());
        return;
    }
    s_instance = this;
    s_signalNumbers = signalNumbers;
    m_handler = std::make_unique<Handler>();
}

UnixSignals::~UnixSignals() = default;

} // namespace parvane
