#pragma once
// The health of the link to the relay server and of the client's own parts, as the banners
// above the user list show it: which banners are up, and what the server banner names. The
// captions are the window's.

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <optional>

namespace parvane {

// In their stacking order from the top (Label2 to Label7).
enum class Banner {
    ServerUnreachable, // a request could not connect
    SettingsUnsaved,   // the settings file could not be written
    DefaultName,       // the nickname is still the default one
    PortsClosed,       // no user list has arrived, or it was empty
    ServerSilent,      // the poll's watchdog ran out
    ListenerFailed,    // the client's own port could not be opened: nothing can arrive
};
inline constexpr int BannerCount = 6;

class BannerState {
public:
    BannerState();

    bool isVisible(Banner banner) const { return m_visible[index(banner)]; }
    // The server the last failed request tried; none before the first failure. Kept while the
    // banner is hidden.
    const std::optional<QByteArray>& unreachableServer() const { return m_unreachableServer; }
    // The port the listener could not open (ListenerFailed).
    quint16 listenerPort() const { return m_listenerPort; }

    // A request to the relay server ended: shown when it could not connect, hidden otherwise.
    void requestEnded(bool connected, const QByteArray& serverName);
    void hide(Banner banner) { m_visible[index(banner)] = false; }

    void saveStarted() { hide(Banner::SettingsUnsaved); }
    void saveFailed() { m_visible[index(Banner::SettingsUnsaved)] = true; }

    void nicknameChanged(bool isDefaultName);

    // A user list arrived: the server is alive; an empty list hints at blocked ports.
    void userListReplaced(qsizetype count);
    // The poll's watchdog ran out before a user list arrived.
    void watchdogFired() { m_visible[index(Banner::ServerSilent)] = true; }
    void listenFailed(quint16 port);

    bool operator==(const BannerState&) const = default;

private:
    static int index(Banner banner) { return static_cast<int>(banner); }

    std::array<bool, BannerCount> m_visible{};
    std::optional<QByteArray> m_unreachableServer;
    quint16 m_listenerPort = 0;
};

} // namespace parvane
