#pragma once
// Which of the five banners above the user list show, and the server banner's caption. The
// window mirrors this onto its labels after every change.

#include <QString>
#include <array>

namespace parvane::ui {

// In their stacking order from the top (Label2 to Label6).
enum class Banner { ServerUnreachable, SettingsUnsaved, DefaultName, PortsClosed, ServerSilent };
inline constexpr int BannerCount = 5;

class BannerState {
public:
    BannerState();

    bool isVisible(Banner banner) const { return m_visible[index(banner)]; }
    QString caption(Banner banner) const;

    // A request to the relay server ended: shown with the server's name when it could not
    // connect, hidden otherwise. The caption keeps the last failed name while hidden.
    void requestEnded(bool connected, const QString& serverName);
    void hide(Banner banner) { m_visible[index(banner)] = false; }

    void saveStarted() { hide(Banner::SettingsUnsaved); }
    void saveFailed() { m_visible[index(Banner::SettingsUnsaved)] = true; }

    void nicknameChanged(bool isDefaultName);

    // A user list arrived: the server is alive; an empty list hints at blocked ports.
    void userListReplaced(int count);
    // The poll's watchdog ran out before a user list arrived.
    void watchdogFired() { m_visible[index(Banner::ServerSilent)] = true; }

private:
    static int index(Banner banner) { return static_cast<int>(banner); }

    std::array<bool, BannerCount> m_visible{};
    QString m_serverCaption;
};

} // namespace parvane::ui
