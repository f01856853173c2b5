// Files in the client's windows, offscreen over a real session and its channel: the commands
// against a relay without the channel and against one with it, a file offered and saved from its
// notice, the banner of a changed key, and the transfers window's rows.

#include "client/core/fileservice.h"
#include "client/ui/filecommands.h"
#include "client/ui/fileofferwindow.h"
#include "client/ui/relaykeybanner.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/transferswindow.h"
#include "tests/client/transfers/channelrelay.h"
#include "tests/support/sessiontestbed.h"
#include "tests/support/silentprompts.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace std::chrono_literals;
using State = transfers::ChannelStatus::State;
using test::printed;
using test::waitUntil;
using transfers::TransferInfo;

// Drags the files over a widget, as the desktop does: whether it was taken.
bool drop(QWidget* target, QPoint at, const QStringList& paths, QEvent::Type type) {
    // The event keeps only a pointer to this data. sendEvent delivers before it returns, so a
    // local outlives its use; a posted event would not allow that.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    // Drop is the one type told apart; whatever else a caller passes is sent as a drag enter. The
    // two need separate classes because Qt's drag enter handlers are given a QDragEnterEvent.
    if (type == QEvent::Drop) {
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        // The widget's answer is the event's accept flag; the return value of sendEvent does not
        // carry it.
        return event.isAccepted();
    }
    QDragEnterEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Holds a relay with the file channel, and builds the client's session, service and windows
// against it when a test calls start(). Members are destroyed in reverse order: the commands go
// before the windows and the service they were given, then the relay, and last the session in the
// base class. Keep new members in an order that preserves this.
class FileWindowsTest : public testing::Test, protected test::SessionTestBed {
protected:
    // The name matches UserName in the settings below, and the entry matches Anna's in the list
    // that start() delivers. The body runs after the member initialisers, so the relay already
    // exists.
    FileWindowsTest() { relay.relay().registerComputer("Anna", "Anna (pc1)"); }

    // Not a SetUp(), because a test may first have to change the settings or pick a port. Zero
    // means the fixture's own relay; another port leads the client elsewhere. Call it once, before
    // touching files, form, compose or commands, which are null until then.
    void start(quint16 channelPort = 0) {
        writeSettings(settings);
        buildSession();
        FileServiceOptions options;
        options.downloads = dir.filePath(QStringLiteral("Загрузки"));
        options.channelPort = channelPort ? channelPort : relay.port();
        // Retries begin after 20 ms and are capped at 100 ms, so a test that needs a second
        // connection attempt does not wait long for it.
        options.timings.firstRetry = 20ms;
        options.timings.longestRetry = 100ms;
        files = std::make_unique<FileService>(*session, options);
        form = std::make_unique<TForm1>(*session, TForm1Environment{&prompts, {}});
        compose = std::make_unique<TForm2>(form.get());
        // These callbacks replace the dialogs and the desktop. The first reads chosen when it is
        // called, so a test can fill it after start(). Each question is recorded and answered with
        // yes, and a URL to open is only collected in opened.
        commands = std::make_unique<FileCommands>(
            *form, *compose, *files,
            FileCommandsEnvironment{[this](QWidget*) { return chosen; },
                                    [](QWidget*, const QString&) { return QString(); },
                                    [this](QWidget*, const QString& question) {
                                        questions.append(question);
                                        return true;
                                    },
                                    [this](const QUrl& url) { opened.append(url); }});
        form->FormCreate();
        // The tests rely on this order: row 0 is Anna herself, row 1 is Boris.
        receiveList({"Anna (pc1)", "Boris (pc2)"});
        // Leaving Connecting is not yet success: the state may be Ready, NoChannel or KeyChanged.
        // Each test therefore asserts the one it needs right after start().
        EXPECT_TRUE(waitUntil([&] { return files->status().state != State::Connecting; }));
    }

    // Returns the full path inside the test's own directory. The QFile closes as the function
    // returns, so the bytes are flushed before the caller hands the path on.
    QString makeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // visualItemRect gives viewport coordinates, so events at this point must be sent to the
    // list's viewport, not to the list itself.
    QPoint rowCentre(int row) const {
        return form->ListBox1()->visualItemRect(form->ListBox1()->item(row)).center();
    }
    // The state shown for the transfer's row.
    QString shownState(const TransferInfo& info) const {
        // The state is the text of the row's progress bar. A transfer without a row yet gives a
        // null string, which matches none of the expected texts, so a waitUntil on this function
        // simply goes on polling.
        const TransfersWindow& window = commands->transfersWindow();
        const int row = window.rowOf(info);
        return row < 0 ? QString() : window.progressBar(row)->text();
    }

    // Written to disk by start(), so a test that needs more settings must append them before that
    // call.
    QByteArray settings = "[main]\nUserName=Anna\n";
    // Declared before the relay, whose initialiser takes it; members are initialised in
    // declaration order. Tests also compare its printed form with what the user is shown.
    identity::RelayIdentity key = test::makeRelayIdentity(dir.filePath(QStringLiteral("key")));
    test::ChannelRelay relay{dir.filePath(QStringLiteral("spool")), key};
    test::SilentPrompts prompts;
    QStringList chosen; // what the file dialog answers
    QStringList questions;
    QList<QUrl> opened;
    std::unique_ptr<FileService> files;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> compose;
    std::unique_ptr<FileCommands> commands;
};

TEST_F(FileWindowsTest, AgainstAnOriginalRelayTheCommandsAreOffAndSayWhy) {
    // Listening and closing again yields a port number on which nothing answers, without fixing
    // one that another process may hold.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    start(port);
    ASSERT_EQ(files->status().state, State::NoChannel);

    const QList<QAction*> menu = form->PopupMenu1()->actions();
    // indexOf gives -1 for an action that is not in the menu, while the right side is never below
    // 0, so a missing action fails here too.
    ASSERT_EQ(menu.indexOf(commands->sendFileAction()), menu.indexOf(form->N2()) + 1);
    EXPECT_EQ(commands->sendFileAction()->text(), QStringLiteral("Отправить файл…"));
    form->ListBox1()->setCurrentRow(1);
    // Emitted by hand so that what the menu does before opening happens without a popup on screen.
    Q_EMIT form->PopupMenu1()->aboutToShow();
    EXPECT_FALSE(commands->sendFileAction()->isEnabled());
    EXPECT_TRUE(commands->sendFileAction()->toolTip().contains(QStringLiteral("прежняя версия")))
        << commands->sendFileAction()->toolTip().toStdString();
    // QMenu does not show its actions' tool tips by default, so the reason would stay unseen
    // without this property.
    EXPECT_TRUE(form->PopupMenu1()->toolTipsVisible());

    compose->setAddressees({"Boris (pc2)"});
    compose->show();
    EXPECT_EQ(commands->composeButton()->text(), QStringLiteral("Отправить файл…"));
    EXPECT_FALSE(commands->composeButton()->isEnabled());
    // Both places must give the same reason, not just some reason.
    EXPECT_EQ(commands->composeButton()->toolTip(), commands->sendFileAction()->toolTip());
    compose->hide();

    const QString file = makeFile(QStringLiteral("a.txt"), "text");
    // Row 1 is Boris, a valid addressee, so the refusal comes from the absent channel and not from
    // the target. A refused enter is enough to check: the desktop sends no drop after it.
    EXPECT_FALSE(drop(form->ListBox1()->viewport(), rowCentre(1), {file}, QEvent::DragEnter));
    EXPECT_FALSE(drop(compose->Memo1->viewport(), {10, 10}, {file}, QEvent::DragEnter));
    // The list of transfers stays reachable even when nothing can be sent.
    EXPECT_TRUE(commands->transfersAction()->isEnabled());
    EXPECT_EQ(commands->transfersAction()->text(), QStringLiteral("Передачи файлов"));
}

TEST_F(FileWindowsTest, AFileToAColleagueWhoIsAwayShowsInTheTransfersWindow) {
    start();
    ASSERT_EQ(files->status().state, State::Ready);
    form->ListBox1()->setCurrentRow(1);
    // The row is made both current and selected, since whether one brings the other depends on the
    // list's selection mode.
    form->ListBox1()->item(1)->setSelected(true);
    Q_EMIT form->PopupMenu1()->aboutToShow();
    ASSERT_TRUE(commands->sendFileAction()->isEnabled());
    // A QAction without a tool tip of its own gives its text instead, so equality means that no
    // reason was set.
    EXPECT_EQ(commands->sendFileAction()->toolTip(), commands->sendFileAction()->text())
        << "no reason given";

    // 3 << 20 is 3,145,728 bytes, exactly the 3,0 МБ expected in the size column below.
    chosen = {makeFile(QStringLiteral("отчёт.pdf"), QByteArray(3 << 20, 'r'))};
    commands->sendFileAction()->trigger();
    // Checked without waiting: the window has to open during the trigger itself, before the
    // transfer gets anywhere.
    EXPECT_TRUE(commands->transfersWindow().isVisible());
    // Boris is in the client's list but was never registered with this relay, so the file has
    // nobody to go to and the transfer settles in Waiting.
    ASSERT_TRUE(waitUntil([&] {
        // The list is tested first because first() must not be called on an empty one.
        return !files->transfers().isEmpty() &&
               files->transfers().first().phase == TransferInfo::Phase::Waiting;
    }));
    const TransferInfo sent = files->transfers().first();
    EXPECT_EQ(shownState(sent), QStringLiteral("Ждёт, когда появится: Boris"));
    const TransfersWindow& window = commands->transfersWindow();
    const int row = window.rowOf(sent);
    EXPECT_EQ(window.table()->item(row, TransfersWindow::FileColumn)->text(),
              QStringLiteral("отчёт.pdf"));
    EXPECT_EQ(window.table()->item(row, TransfersWindow::PeersColumn)->text(),
              QStringLiteral("кому: Boris"));
    EXPECT_EQ(window.table()->item(row, TransfersWindow::SizeColumn)->text(),
              QStringLiteral("3,0 МБ"));
    // The bar counts in thousandths, so 1000 is full: waiting for the colleague no longer counts
    // as progress still to be made.
    EXPECT_EQ(window.progressBar(row)->value(), 1000);

    // Dropped on Boris's row, and on the compose dialog to him.
    const QString more = makeFile(QStringLiteral("b.txt"), "b");
    // Enter comes before drop, in the order the desktop sends them.
    EXPECT_TRUE(drop(form->ListBox1()->viewport(), rowCentre(1), {more}, QEvent::DragEnter));
    EXPECT_TRUE(drop(form->ListBox1()->viewport(), rowCentre(1), {more}, QEvent::Drop));
    compose->setAddressees({"Boris (pc2)"});
    compose->show();
    EXPECT_TRUE(commands->composeButton()->isEnabled());
    EXPECT_TRUE(drop(compose->Memo1->viewport(), {10, 10}, {more}, QEvent::DragEnter));
    EXPECT_TRUE(drop(compose->Memo1->viewport(), {10, 10}, {more}, QEvent::Drop));
    // A text edit by itself inserts dropped URLs as text, so an empty memo proves that the file
    // drop was taken before the edit could do so.
    EXPECT_TRUE(compose->Memo1->toPlainText().isEmpty()) << "no file name typed into the text";
    // The PDF and two drops of b.txt make three: sending the same file to the same colleague again
    // starts another transfer and is not merged with the first.
    ASSERT_TRUE(waitUntil([&] { return files->transfers().size() == 3; }));
    for (const TransferInfo& t : files->transfers())
        EXPECT_EQ(t.recipients.value(0).entry, "Boris (pc2)");
}

TEST_F(FileWindowsTest, AFileOfferedIsSavedFromItsNoticeAndOpenedFromTheList) {
    start();
    // Unlike in the test above, Boris is known to the relay here, and is registered before his
    // channel starts.
    relay.relay().registerComputer("Boris", "Boris (pc2)");
    // The sender is a bare channel in the same process, without session or windows, so what
    // appears on screen belongs to Anna's client.
    transfers::FileChannel boris({QStringLiteral("127.0.0.1"), relay.port(), "Boris", {}, {}, {}});
    boris.start();
    ASSERT_TRUE(waitUntil([&] { return boris.status().filesAvailable(); }));
    boris.sendFiles({makeFile(QStringLiteral("протокол.txt"), "minutes")}, {"Anna (pc1)"});

    FileOfferWindow& notice = commands->offerWindow();
    ASSERT_TRUE(waitUntil([&] { return notice.isVisible(); }));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Файл от Boris"));
    ASSERT_EQ(notice.list()->count(), 1);
    // The content "minutes" is 7 bytes long, hence 7 Б.
    EXPECT_EQ(notice.list()->item(0)->text(), QStringLiteral("протокол.txt (7 Б)"));
    EXPECT_EQ(notice.saveButton()->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(notice.declineButton()->text(), QStringLiteral("Отклонить"));
    notice.saveButton()->click();
    // The notice closes within the click and does not stay until the file has been saved, which is
    // awaited below.
    EXPECT_FALSE(notice.isVisible());

    const QString saved = files->downloadsFolder() + QStringLiteral("/протокол.txt");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }));
    // Waited for apart from the file itself, because the file can be on disk before the row says
    // so.
    ASSERT_TRUE(waitUntil(
        [&] { return shownState(files->transfers().first()) == QStringLiteral("Сохранён"); }));
    const TransferInfo got = files->transfers().first();

    TransfersWindow& window = commands->transfersWindow();
    // The buttons act on the table's current row, so it has to be chosen before they are read or
    // clicked.
    window.table()->setCurrentCell(window.rowOf(got), 0);
    EXPECT_EQ(window.openButton()->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(window.showInFolderButton()->text(), QStringLiteral("Показать в папке"));
    ASSERT_TRUE(window.openButton()->isEnabled());
    window.openButton()->click();
    window.showInFolderButton()->click();
    // Opening passes the file, showing passes its folder, in the order of the clicks. The
    // parentheses around the list keep its commas from being read as further macro arguments.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(saved),
                                   QUrl::fromLocalFile(files->downloadsFolder())}));
    EXPECT_FALSE(window.cancelButton()->isEnabled());
}

TEST_F(FileWindowsTest, AChangedRelayKeyShowsABannerUntilTheUserAcceptsIt) {
    // A second identity made from a path of its own, to stand for the key the client knew earlier.
    const identity::RelayIdentity before =
        test::makeRelayIdentity(dir.filePath(QStringLiteral("before")));
    // This has to come before start(), which writes the settings. The client then remembers this
    // key while the relay presents the fixture's, and the mismatch gives KeyChanged.
    settings += "[files]\nRelayKey=" + printed(before).toLatin1() + "\n";
    start();
    ASSERT_EQ(files->status().state, State::KeyChanged);
    RelayKeyBanner* banner = commands->keyBanner();
    // isHidden() tells of the banner's own flag. isVisible() would also depend on its parent
    // windows being shown.
    EXPECT_FALSE(banner->isHidden());
    // The caption has zero-width spaces in it, at which a long key can wrap. They are removed from
    // this copy, as otherwise the printed keys would not be found in it.
    const QString caption = banner->text().remove(QChar(0x200B));
    EXPECT_TRUE(caption.contains(printed(before))) << caption.toStdString();
    EXPECT_TRUE(caption.contains(printed(key)));
    EXPECT_LE(banner->minimumSizeHint().width(), form->width()) << "wraps in the narrow window";

    QTest::mouseDClick(banner, Qt::LeftButton);
    // mouseDClick delivers its events before it returns and the question is answered at once, so
    // nothing has to be awaited here.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(printed(before)));
    EXPECT_TRUE(questions[0].contains(printed(key)));
    // Accepting the key leads to a new connection, which takes time, so this state is polled for.
    EXPECT_TRUE(waitUntil([&] { return files->status().state == State::Ready; }));
    EXPECT_TRUE(banner->isHidden());
}

// The window alone, without relay or session: a transfer is filled in by hand and shown, then
// shown again after it has failed.
TEST(TransfersWindow, ShowsWhatGoesWithItsRateAndTimeLeft) {
    TransfersWindow window([](const QUrl&) {});
    TransferInfo info;
    info.id = QUuid::createUuid();
    info.direction = TransferInfo::Direction::Receiving;
    info.phase = TransferInfo::Phase::Downloading;
    info.name = QStringLiteral("b.txt");
    info.folder = QStringLiteral("Документы");
    info.sender = "Anna (pc1)";
    // The numbers agree with one another: 4 of 10 MiB is 40%, or 400 of the bar's 1000, and the
    // remaining 6 MiB at 2 MiB per second take the 3 seconds set below.
    info.size = 10 << 20;
    info.position = 4 << 20;
    info.bytesPerSecond = 2 << 20;
    info.timeLeft = 3s;
    window.showTransfer(info);
    window.table()->setCurrentCell(0, 0);

    EXPECT_EQ(window.table()->item(0, TransfersWindow::FileColumn)->text(),
              QStringLiteral("Документы/b.txt"));
    EXPECT_EQ(window.table()->item(0, TransfersWindow::PeersColumn)->text(),
              QStringLiteral("от: Anna"));
    EXPECT_EQ(window.progressBar(0)->value(), 400);
    EXPECT_EQ(window.progressBar(0)->text(), QStringLiteral("Принимается 40%"));
    EXPECT_EQ(window.table()->item(0, TransfersWindow::SpeedColumn)->text(),
              QStringLiteral("2,0 МБ/с, осталось 0:03"));
    EXPECT_TRUE(window.cancelButton()->isEnabled());
    EXPECT_FALSE(window.saveButton()->isEnabled());
    EXPECT_FALSE(window.openButton()->isEnabled()) << "not here yet";

    // The id stays the same, so showing the transfer again must change its row and not add a
    // second one.
    info.phase = TransferInfo::Phase::Failed;
    info.fault = TransferInfo::Fault::HashMismatch;
    window.showTransfer(info);
    EXPECT_EQ(window.table()->rowCount(), 1);
    EXPECT_EQ(window.progressBar(0)->text(),
              QStringLiteral("Не получен: полученный файл не совпал с отправленным"));
    // The info still carries the old rate and time left. The column must go by the phase, or a
    // failed transfer would seem to be running.
    EXPECT_TRUE(window.table()->item(0, TransfersWindow::SpeedColumn)->text().isEmpty());
    EXPECT_FALSE(window.cancelButton()->isEnabled());
}

} // namespace
} // namespace parvane::ui
