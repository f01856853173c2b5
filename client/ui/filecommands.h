#pragma once
// Files in the client's windows: "Отправить файл…" in the user list's menu and in the compose
// dialog, to the same recipients as a message; files and folders dropped on a user's row or on
// the compose dialog; "Передачи файлов" in the main menu; the notice of files offered with
// "Сохранить" and "Отклонить"; the red banner of a changed relay key. While the relay takes no
// files the commands are off, with the reason as their tooltip, and drops are refused.
//
// It attaches to the windows from outside, through their controls, so that the windows
// themselves know nothing of files.

#include "client/transfers/channelstatus.h"
#include "client/transfers/transferinfo.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QPushButton;
class QWidget;

namespace parvane {
class FileService;
} // namespace parvane

namespace parvane::ui {

class FileOfferWindow;
class ListWidgetState;
class RelayKeyBanner;
class TForm1;
class TForm2;
class TransfersWindow;

// The dialogs and the desktop's part, given by the program and answered by tests.
struct FileCommandsEnvironment {
    // The files the user chose to send; none when he cancelled.
    std::function<QStringList(QWidget* parent)> chooseFiles;
    // The folder a received file goes to when the settings ask where; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& proposed)> chooseFolder;
    // The question whether to accept the relay's changed key.
    std::function<bool(QWidget* parent, const QString& question)> askAcceptKey;
    // Opens a file or a folder in the desktop's program for it.
    std::function<void(const QUrl&)> openUrl;
};
// The standard file dialogs, a question box and QDesktopServices.
FileCommandsEnvironment standardFileCommands();

class FileCommands : public QObject {
    Q_OBJECT
public:
    // The windows and the service must outlive the commands.
    FileCommands(TForm1& form, TForm2& compose, FileService& files,
                 FileCommandsEnvironment environment, QObject* parent = nullptr);
    ~FileCommands() override;

    QAction* sendFileAction() const { return m_sendFile; }   // in the user list's menu
    QAction* transfersAction() const { return m_transfers; } // in the main menu
    QPushButton* composeButton() const { return m_composeButton; }
    RelayKeyBanner* keyBanner() const { return m_banner; }
    TransfersWindow& transfersWindow() const { return *m_transfersWindow; }
    FileOfferWindow& offerWindow() const { return *m_offerWindow; }

    // "Отправить файл…" in the list's menu: to the selected rows, as a message goes.
    void sendToSelection();
    // "Отправить файл…" in the compose dialog: to the dialog's addressees.
    void sendFromCompose();
    void showTransfers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(const QStringList& paths, const QByteArrayList& recipients);
    void save(const QList<QUuid>& ids);
    void decline(const QList<QUuid>& ids);
    void statusChanged(const transfers::ChannelStatus& status);
    void transferChanged(const transfers::TransferInfo& info);
    void updateCommands();
    bool listDrop(QEvent* event);
    bool composeDrop(QEvent* event);

    TForm1& m_form;
    TForm2& m_compose;
    FileService& m_files;
    FileCommandsEnvironment m_env;
    std::unique_ptr<ListWidgetState> m_list;
    QAction* m_sendFile;
    QAction* m_transfers;
    QPushButton* m_composeButton;
    RelayKeyBanner* m_banner;
    std::unique_ptr<TransfersWindow> m_transfersWindow;
    std::unique_ptr<FileOfferWindow> m_offerWindow;
};

} // namespace parvane::ui
