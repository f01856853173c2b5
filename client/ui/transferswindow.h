#pragma once
// The transfers window: each file sent and received in this run with its peers, size and state;
// what goes shows a progress bar with its rate and time left. The buttons act on the chosen row:
// "Сохранить" and "Отклонить" for a file offered, "Отменить" for one under way, "Открыть" and
// "Показать в папке" for a file that is here.

#include "client/transfers/transferinfo.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>

class QProgressBar;
class QPushButton;
class QTableWidget;

namespace parvane::ui {

class TransfersWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { FileColumn, PeersColumn, SizeColumn, StateColumn, SpeedColumn };

    // `openUrl` opens a file or a folder in the desktop's program for it.
    explicit TransfersWindow(std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

    // A transfer's row, added when new.
    void showTransfer(const transfers::TransferInfo& info);

    int rowOf(const transfers::TransferInfo& info) const;
    QTableWidget* table() const { return m_table; }
    QProgressBar* progressBar(int row) const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* declineButton() const { return m_decline; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* showInFolderButton() const { return m_showInFolder; }

Q_SIGNALS:
    void saveAsked(const QUuid& id);
    void declineAsked(const QUuid& id);
    void cancelAsked(bool receiving, const QUuid& id);

private:
    using Key = std::pair<bool, QUuid>; // receiving, id
    const transfers::TransferInfo* current() const;
    void updateButtons();
    void open(bool folder);

    std::function<void(const QUrl&)> m_openUrl;
    QTableWidget* m_table;
    QPushButton* m_save;
    QPushButton* m_decline;
    QPushButton* m_cancel;
    QPushButton* m_open;
    QPushButton* m_showInFolder;
    std::map<Key, int> m_rows;
    QList<transfers::TransferInfo> m_infos; // by row
};

} // namespace parvane::ui
