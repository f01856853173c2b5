/*
 * Rewrites up to two properties of an X11 window ahead of its next map: the initial state in its
 * hints and, on request, its user time. The hints are read back from the server first, so that
 * only the state and its flag change. All requests go out on Qt's own connection, so the server
 * handles them before a map that Qt sends on it afterwards.
 */
#include "client/ui/x11normalmap.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <memory>

namespace parvane::ui {

namespace {

// ICCCM 4.1.2.4: WM_HINTS is nine 32-bit fields; the second bit of the first says that the
// third, the initial state, is set.
constexpr std::size_t HintFields = 9;
constexpr quint32 StateHint = 1u << 1;
constexpr quint32 NormalState = 1;

// xcb hands out replies allocated with malloc, so they are released with free() and not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Waits for the server's answer. A failed request gives XCB_ATOM_NONE, which is 0, so the caller
// can test the result as a condition.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void setNormalInitialState(xcb_connection_t* connection, xcb_window_t window) {
    std::array<quint32, HintFields> hints{};
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS,
                                                XCB_ATOM_WM_HINTS, 0, HintFields),
                               nullptr));
    // A window without the property answers with format 0; the hints then stay all zeros.
    if (reply && reply->format == 32) {
        // The length comes in bytes: a property of 32 bytes fills 8 fields and leaves the ninth
        // zero.
        const auto length =
            std::min<std::size_t>(xcb_get_property_value_length(reply.get()) / 4, HintFields);
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), length * 4);
    }
    // Or-ed in, so that flags set before stay: 1 becomes 3.
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, HintFields, hints.data());
}

} // namespace

void prepareNormalMap(QWidget& window, MapFocus focus) {
    // The offscreen platform answers as X11 too, without a connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // winId() would create a native window for a widget that has none, so such a widget is left
    // alone.
    if (!connection || QGuiApplication::platformName() != QStringLiteral("xcb") ||
        !window.testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = xcb_window_t(window.winId());
    setNormalInitialState(connection, id);
    if (focus == MapFocus::Leave) {
        const quint32 never = 0;
        if (const xcb_atom_t userTime = atom(connection, "_NET_WM_USER_TIME"))
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, userTime, XCB_ATOM_CARDINAL,
                                32, 1, &never);
    }
    xcb_flush(connection);
}

} // namespace parvane::ui
