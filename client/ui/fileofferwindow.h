#pragma once
// The notice of files offered to this computer: a small window of its own, shown without taking
// the focus from what the user is typing, titled "Файл от …" with the senders' nicknames. It
// lists the files offered and not yet answered; "Сохранить" and "Отклонить" answer for the
// chosen ones (all new ones are chosen), so a folder sent is answered at once. The desktop's
// notices cannot carry buttons everywhere, hence a window.

#include "client/transfers/transferinfo.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace parvane::ui {

class FileOfferWindow : public QWidget {
    Q_OBJECT
public:
    explicit FileOfferWindow(QWidget* parent = nullptr);

    // A file offered: listed, chosen, and the window shown.
    void add(const transfers::TransferInfo& offer);
    // Answered or withdrawn: off the list; the window goes with the last one.
    void remove(const QUuid& id);
    QList<QUuid> offers() const;
    QList<QUuid> chosen() const;

    QListWidget* list() const { return m_list; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* declineButton() const { return m_decline; }

Q_SIGNALS:
    void saveChosen(const QList<QUuid>& ids);
    void declineChosen(const QList<QUuid>& ids);

private:
    void updateTitle();

    QLabel* m_heading;
    QListWidget* m_list;
    QPushButton* m_save;
    QPushButton* m_decline;
};

} // namespace parvane::ui
