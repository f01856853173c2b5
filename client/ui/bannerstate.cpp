/*
 * Keeps one visibility flag per banner, indexed by the enum's value, and looks up captions on
 * request. The events switch flags independently, so several banners can show at once; only the
 * server banner's caption is stored, because it can carry a name.
 */
#include "bannerstate.h"

#include "mainwindowtexts.h"

namespace parvane::ui {

BannerState::BannerState()
    : m_serverCaption(texts::serverUnreachable()) {
    // Until the first user list arrives nobody has been seen, so the ports may be closed.
    m_visible[index(Banner::PortsClosed)] = true;
}

QString BannerState::caption(Banner banner) const {
    switch (banner) {
    case Banner::ServerUnreachable:
        return m_serverCaption;
    case Banner::SettingsUnsaved:
        return texts::settingsUnsaved();
    case Banner::DefaultName:
        return texts::changeYourName();
    case Banner::PortsClosed:
        return texts::portsClosed();
    case Banner::ServerSilent:
        return texts::serverSilent();
    }
    return {};
}

void BannerState::requestEnded(bool connected, const QString& serverName) {
    if (!connected)
        m_serverCaption = texts::serverUnreachable(serverName);
    m_visible[index(Banner::ServerUnreachable)] = !connected;
}

void BannerState::nicknameChanged(bool isDefaultName) {
    m_visible[index(Banner::DefaultName)] = isDefaultName;
}

void BannerState::userListReplaced(int count) {
    m_visible[index(Banner::ServerSilent)] = false;
    // Even an empty list clears the silent banner, but it brings the ports banner back to its
    // starting state.
    m_visible[index(Banner::PortsClosed)] = count == 0;
}

} // namespace parvane::ui
