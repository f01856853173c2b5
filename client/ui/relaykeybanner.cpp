/*
 * A label that shows itself only while the relay's status yields a caption. It keeps the last
 * status, so that a double click can word its question from it; a yes from the callback emits
 * accepted(), and acting on that is left to whoever is connected.
 */
#include "client/ui/relaykeybanner.h"

#include "client/ui/mainwindowtexts.h"
#include "client/ui/messagearea.h"
#include "client/ui/transfertexts.h"

namespace parvane::ui {

RelayKeyBanner::RelayKeyBanner(std::function<bool(const QString&)> ask, QWidget* parent)
    : QLabel(parent)
    , m_ask(std::move(ask)) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(arialFont(11, true));
    setStyleSheet(QStringLiteral("background-color: #FF0000; color: #FFFFFF;"));
    setToolTip(texts::bannerHint());
    hide();
}

void RelayKeyBanner::showStatus(const transfers::ChannelStatus& status) {
    m_status = status;
    const QString caption = texts::relayKeyBanner(status);
    setText(caption);
    setVisible(!caption.isEmpty());
}

void RelayKeyBanner::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    // The state is tested first, so the user is asked nothing unless the key has changed.
    if (m_status.state == transfers::ChannelStatus::State::KeyChanged &&
        m_ask(texts::relayKeyQuestion(m_status)))
        Q_EMIT accepted();
}

} // namespace parvane::ui
