#include "client/core/bannerstate.h"

namespace parvane {

BannerState::BannerState() {
    // Until the first user list arrives nobody has been seen, so the ports may be closed.
    m_visible[index(Banner::PortsClosed)] = true;
}

void BannerState::requestEnded(bool connected, const QByteArray& serverName) {
    if (!connected)
        m_unreachableServer = serverName;
    m_visible[index(Banner::ServerUnreachable)] = !connected;
}

void BannerState::nicknameChanged(bool isDefaultName) {
    m_visible[index(Banner::DefaultName)] = isDefaultName;
}

void BannerState::userListReplaced(qsizetype count) {
    m_visible[index(Banner::ServerSilent)] = false;
    m_visible[index(Banner::PortsClosed)] = count == 0;
}

void BannerState::listenFailed(quint16 port) {
    m_listenerPort = port;
    m_visible[index(Banner::ListenerFailed)] = true;
}

} // namespace parvane
