#pragma once
// The red banner above the user list while the relay's key is refused because it changed: it
// names the key trusted and the key the relay shows. A double click asks whether to accept the
// new key, as the other banners ask what they are about.

#include "client/transfers/channelstatus.h"

#include <QLabel>
#include <functional>

namespace parvane::ui {

class RelayKeyBanner : public QLabel {
    Q_OBJECT
public:
    // `ask` puts the question and says whether the user accepted.
    RelayKeyBanner(std::function<bool(const QString& question)> ask, QWidget* parent = nullptr);

    // Shown for a changed key, hidden otherwise.
    void showStatus(const transfers::ChannelStatus& status);

Q_SIGNALS:
    void accepted();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<bool(const QString&)> m_ask;
    transfers::ChannelStatus m_status;
};

} // namespace parvane::ui
