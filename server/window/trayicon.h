#pragma once
// The notification-area icon the window hides behind: shown or not, and a click on it.

#include <QObject>
#include <QSystemTrayIcon>

namespace parvane {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the desktop has no notification area; the window then only minimises.
    virtual bool isAvailable() const = 0;
    virtual bool isIconVisible() const = 0;
    virtual void setIconVisible(bool visible) = 0;

Q_SIGNALS:
    void clicked(); // left button released over the icon
};

class SystemTrayIcon final : public TrayIcon {
public:
    explicit SystemTrayIcon(const QIcon& icon, QObject* parent = nullptr);
    bool isAvailable() const override;
    bool isIconVisible() const override { return m_icon.isVisible(); }
    void setIconVisible(bool visible) override { m_icon.setVisible(visible); }

private:
    QSystemTrayIcon m_icon;
};

} // namespace parvane
