#include "client/ui/sessionend.h"

#include "client/ui/uilog.h"

#include <qt_windows.h>

namespace parvane::ui {

namespace {

const wchar_t ClassName[] = L"ParvaneSessionEnd";

// WM_QUERYENDSESSION comes first and may be the last message: a program that lets the logon
// end may be ended before WM_ENDSESSION. So both run the close sequence (which runs once);
// WM_ENDSESSION only when the logon really ends.
LRESULT CALLBACK sessionEndProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* end = reinterpret_cast<SessionEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (end && message == WM_QUERYENDSESSION) {
        Q_EMIT end->ending();
        return TRUE; // the logon may end
    }
    if (end && message == WM_ENDSESSION) {
        if (wParam)
            Q_EMIT end->ending();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// A top-level window that is never shown: the system asks every top-level window, hidden or
// not, but no message-only window.
struct SessionEnd::Watch {
    HWND window = nullptr;
};

SessionEnd::SessionEnd(QObject* parent)
    : QObject(parent)
    , m_watch(std::make_unique<Watch>()) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = sessionEndProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass); // fails harmlessly when an earlier instance registered it
    m_watch->window = CreateWindowExW(0, ClassName, L"Parvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                      nullptr, instance, nullptr);
    if (m_watch->window)
        SetWindowLongPtrW(m_watch->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    else
        qCWarning(lcClientUi,
                  "the end of the logon will be heard only while the main window exists "
                  "(error %lu)",
                  GetLastError());
}

SessionEnd::~SessionEnd() {
    if (m_watch->window)
        DestroyWindow(m_watch->window);
}

} // namespace parvane::ui
