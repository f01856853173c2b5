#pragma once
// A desktop notice for an arrival, behind a seam: the window's code sees only this.

#include <QObject>
#include <QString>

namespace parvane::ui {

// Plain text; the notifier escapes it where the desktop reads markup.
struct Notice {
    QString summary; // the sender's nickname
    QString body;    // the start of the text
};

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the notice in place of the one still shown: the notices mirror the single unread
    // button, which always opens the oldest message.
    virtual void show(const Notice& notice) = 0;
    // Takes the shown notice away (everything has been read).
    virtual void withdraw() = 0;

Q_SIGNALS:
    // The user chose the notice: open the oldest unread message.
    void activated();
};

} // namespace parvane::ui
