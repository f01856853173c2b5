/*
 * Checks the message history kept in an SQLite file: searching, paging, delivery states, schema
 * migration, damage, locks, retention, full or read-only disks and a killed process. Records are
 * queued and written later, so tests wait for them to be written before they read, and wait for
 * the store to open before they use it. A message belongs to one or more conversations, each with
 * rows numbered from 0, and search hits point at those rows. Some tests also open the file
 * directly through a second connection, to prepare it, lock it or inspect it.
 */
#include "client/history/historyschema.h"
#include "client/history/historysearch.h"
#include "client/history/historystore.h"
#include "platform/privatefile/privatefile.h"
#include "protocol/wire.h"
#include "protocol/wiretext.h"
#include "tests/support/logcapture.h"
#include "tests/support/smalldisk.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

QByteArray cp1251(const QString& text) {
    return textTo1251(text);
}

const QByteArray Own = cp1251(QStringLiteral("Я (own)"));
const QByteArray Anna = cp1251(QStringLiteral("Анна (buh.office.local)"));
const QByteArray Boris = cp1251(QStringLiteral("Борис (sklad)"));

// Builds a received message as it comes over the wire: sender, addressee, then one line for each
// line of the text.
QByteArrayList from(const QByteArray& sender, const QString& text) {
    QByteArrayList lines{sender, Own};
    for (const QString& line : text.split(u'\n'))
        lines.append(cp1251(line));
    return lines;
}

class HistoryStoreTest : public testing::Test {
protected:
    std::unique_ptr<HistoryStore> openStore(int keepDays = 0) {
        auto store =
            std::make_unique<HistoryStore>(HistoryOptions{path, keepDays, [this] { return now; }});
        store->open();
        // Opening finishes some time after open returns, so the store is handed out only once it
        // is ready.
        EXPECT_TRUE(test::waitUntil([&] { return store->isOpen(); }));
        return store;
    }
    QStringList texts(const QList<HistoryHit>& hits, const HistoryStore& store) const {
        QStringList result;
        for (const HistoryHit& hit : hits)
            result.append(store.message(hit.id).text);
        return result;
    }
    // Files set aside as damaged are known by this pattern; an empty list means the store accepted
    // the file it found.
    QStringList asideFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.bad-*")}, QDir::Files);
    }
    // A second connection on the test thread, straight to the file.
    QSqlDatabase direct(const QString& name) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Waits up to five seconds for a lock held by the store's own connection instead of
        // failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        EXPECT_TRUE(db.open());
        return db;
    }

    QTemporaryDir dir;
    // Needs dir to be constructed first, so the order of these members matters.
    QString path = dir.filePath(QStringLiteral("parvane.history.db"));
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
};

TEST_F(HistoryStoreTest, SearchFindsCyrillicWordsWhateverTheirCaseAndPhrasesAndOnePerson) {
    auto store = openStore();
    store->recordReceived(from(Anna, QStringLiteral("Привет, Ёжик! Отчёт готов")));
    store->recordReceived(from(Boris, QStringLiteral("ПРИВЕТ всем, отчет завтра")));
    store->recordReceived(from(Anna, QStringLiteral("мой ключ")));
    store->recordReceived(from(Anna, QStringLiteral("мои ключи\nвторая строка")));
    // One message to two people lands in both conversations, so a search over all of them finds it
    // twice.
    store->recordSent({Anna, Boris}, {cp1251(QStringLiteral("Встреча в пять"))});
    ASSERT_TRUE(store->waitForWritten());

    struct Case {
        QString query;
        // Empty searches all conversations; otherwise only the one with this entry.
        QByteArray entry;
        QStringList found;
    };
    const QString a1 = QStringLiteral("Привет, Ёжик! Отчёт готов");
    const QString b1 = QStringLiteral("ПРИВЕТ всем, отчет завтра");
    const QString meeting = QStringLiteral("Встреча в пять");
    // Case is ignored and ё equals е, but й and и stay apart: мой must not find мои. A word
    // matches as a prefix, so встреч finds Встреча. Several words must all occur, while a quoted
    // phrase also needs them next to each other and in order. A query with no word in it finds
    // nothing.
    const Case cases[] = {
        {QStringLiteral("привет"), {}, {a1, b1}},
        {QStringLiteral("ЕЖИК"), {}, {a1}},
        {QStringLiteral("ёжик"), {}, {a1}},
        {QStringLiteral("отчет"), {}, {a1, b1}},
        {QStringLiteral("ОТЧЁТ"), {}, {a1, b1}},
        {QStringLiteral("\"отчет готов\""), {}, {a1}},
        {QStringLiteral("\"готов отчет\""), {}, {}},
        {QStringLiteral("привет завтра"), {}, {b1}},
        {QStringLiteral("мой"), {}, {QStringLiteral("мой ключ")}},
        {QStringLiteral("мои"), {}, {QStringLiteral("мои ключи\nвторая строка")}},
        {QStringLiteral("строка"), {}, {QStringLiteral("мои ключи\nвторая строка")}},
        {QStringLiteral("привет"), Anna, {a1}},
        {QStringLiteral("привет"), Boris, {b1}},
        {QStringLiteral("встреч"), {}, {meeting, meeting}},
        {QStringLiteral("встреча"), Boris, {meeting}},
        {QStringLiteral("нет такого"), {}, {}},
        {QStringLiteral("  \" "), {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(store->search(c.query, c.entry), *store), c.found) << qPrintable(c.query);

    // Hits name their conversation and row, so the window can go to them.
    const QList<HistoryHit> hits = store->search(QStringLiteral("встреча"));
    ASSERT_EQ(hits.size(), 2);
    const QList<HistoryHit> expected{{hits[0].id, Anna, 3}, {hits[0].id, Boris, 1}};
    // Compared as sets, since the order of the two hits does not matter here.
    EXPECT_EQ(QSet<QByteArray>({hits[0].entry, hits[1].entry}), QSet<QByteArray>({Anna, Boris}));
    for (const HistoryHit& hit : hits) {
        // Anna received three messages before the meeting, rows 0 to 2, so it is her row 3. Boris
        // had one, so it is his row 1.
        EXPECT_EQ(hit.row, hit.entry == Anna ? 3 : 1);
        // A hit's row works directly as the offset of a page.
        EXPECT_EQ(store->page(hit.entry, hit.row, 1).value(0).id, hit.id);
    }
    // The last argument limits the hits: two messages match and one comes back.
    EXPECT_EQ(store->search(QStringLiteral("привет"), {}, 1).size(), 1);
}

TEST_F(HistoryStoreTest, MatchSpansMarkWhatTheSearchFound) {
    const QString text = QStringLiteral("Отчёт готов, отчеты тоже: ОТЧЕТ готов!");
    const auto spans = [&](const QString& query) {
        QStringList found;
        // Spans are positions in the text as written. Folding case and ё for the comparison must
        // not shift them, or the cut-out pieces would be wrong.
        for (const TextSpan& span : matchSpans(text, parseHistoryQuery(query)))
            found.append(text.mid(span.start, span.length));
        return found;
    };
    EXPECT_EQ(
        spans(QStringLiteral("отчет")),
        QStringList({QStringLiteral("Отчёт"), QStringLiteral("отчеты"), QStringLiteral("ОТЧЕТ")}));
    // A phrase gives one span from its first word to its last, the space included and the closing
    // exclamation mark left out.
    EXPECT_EQ(spans(QStringLiteral("\"отчет готов\"")),
              QStringList({QStringLiteral("Отчёт готов"), QStringLiteral("ОТЧЕТ готов")}));
    EXPECT_EQ(spans(QStringLiteral("тож")), QStringList({QStringLiteral("тоже")}));
    // A match starts at the beginning of a word, so letters from the middle of отчет mark nothing.
    EXPECT_TRUE(spans(QStringLiteral("чет")).isEmpty());
}

TEST_F(HistoryStoreTest, ConversationsPagesAndStatesKeepTheWireBytes) {
    auto store = openStore();
    // Every byte a line can hold, and an entry that is no valid text at all.
    QByteArray allBytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            allBytes.append(char(b));
    }
    // Byte 0x98 has no character in Windows-1251, so this entry can only be stored and compared as
    // bytes, not by way of text.
    const QByteArray odd("\x98\xFF (h\x01)");
    const QByteArrayList beep{Boris, Own, BeepKeyword};
    // The notice names Own as its sender and Anna further down, and it must be filed under Anna.
    const QByteArrayList notice{Own,  NoticeTitle,       NoticeUser,
                                Anna, NoticeUnavailable, NoticeNotDelivered};
    const QByteArrayList oddLines{odd, Own, allBytes, "", " "};
    const HistoryId first = store->recordReceived(from(Anna, QStringLiteral("раз")));
    now = now.addSecs(60);
    const HistoryId sent = store->recordSent({Boris, Anna}, {"two", "", "lines"});
    now = now.addSecs(60);
    store->recordReceived(beep);
    store->recordReceived(notice);
    store->recordReceived(oddLines);
    // Changes the state for Anna alone; the same message stays Sent for Boris.
    store->setState(sent, Anna, DeliveryState::NotDelivered);
    ASSERT_TRUE(store->waitForWritten());

    const QList<HistoryConversation> conversations = store->conversations();
    // The latest conversation comes first. The beep, the notice and the odd message share one
    // time, so among them the one recorded last leads.
    ASSERT_EQ(conversations.size(), 3);
    EXPECT_EQ(conversations[0].entry, odd);
    EXPECT_EQ(conversations[1].entry, Anna); // the notice came after Boris's beep
    EXPECT_EQ(conversations[1].count, 3);
    EXPECT_EQ(conversations[2].entry, Boris);
    EXPECT_EQ(conversations[2].last, now);
    // The sent message counts once here, though it is in two conversations: their counts are 3, 2
    // and 1, six together.
    EXPECT_EQ(store->messageCount(), 5);
    EXPECT_EQ(store->messageCount(Anna), 3);

    const QList<HistoryMessage> anna = store->page(Anna, 0, 10);
    ASSERT_EQ(anna.size(), 3);
    EXPECT_EQ(anna[0].id, first);
    EXPECT_EQ(anna[0].peer, Anna);
    EXPECT_EQ(anna[0].text, QStringLiteral("раз"));
    // The clock has moved on by two minutes since this message was recorded, and its time must not
    // move with it.
    EXPECT_EQ(anna[0].time, now.addSecs(-120));
    EXPECT_EQ(anna[1].direction, HistoryDirection::Sent);
    EXPECT_EQ(anna[1].wire, QByteArrayList({"two", "", "lines"}));
    EXPECT_EQ(anna[1].text, QStringLiteral("two\n\nlines"));
    ASSERT_EQ(anna[1].recipients.size(), 2);
    // Recipients keep the order given when sending, whichever conversation is being read.
    EXPECT_EQ(anna[1].recipients[0].entry, Boris);
    EXPECT_EQ(anna[1].recipients[0].state, DeliveryState::Sent);
    EXPECT_EQ(anna[1].recipients[1].entry, Anna);
    EXPECT_EQ(anna[1].recipients[1].state, DeliveryState::NotDelivered);
    EXPECT_EQ(anna[2].kind, HistoryKind::Notice);
    EXPECT_EQ(anna[2].wire, notice);
    // The arguments are the first row and the number of rows: row 1 is the sent message, and row 3
    // lies past the end.
    EXPECT_EQ(store->page(Anna, 1, 1).value(0).id, sent);
    EXPECT_TRUE(store->page(Anna, 3, 10).isEmpty());

    const QList<HistoryMessage> boris = store->page(Boris, 0, 10);
    ASSERT_EQ(boris.size(), 2);
    EXPECT_EQ(boris[1].kind, HistoryKind::Beep);
    EXPECT_TRUE(boris[1].text.isEmpty());
    const HistoryMessage oddOne = store->page(odd, 0, 1).value(0);
    EXPECT_EQ(oddOne.wire, oddLines);
    EXPECT_EQ(oddOne.peer, odd);

    // The user's file alone, in WAL mode.
    EXPECT_TRUE(isPrivate(path));
    // SQLite normally deletes this file when the last connection closes, so the check has to be
    // made while the store is open.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST_F(HistoryStoreTest, AFileOfTheFirstSchemaIsMigratedAndItsMessagesFound) {
    {
        QSqlDatabase db = direct(QStringLiteral("first"));
        // The second argument stops the migration at version 1, which gives a file in the old
        // layout.
        ASSERT_TRUE(migrateHistory(db, 1).ok);
        QSqlQuery query(db);
        // The values go in by position and must match the column order of version 1. The rows in
        // the three tables belong together: message 7, its party Anna, and her conversation with a
        // count of 1.
        ASSERT_TRUE(query.exec(QStringLiteral(
            "INSERT INTO messages VALUES(7, 1709280000000, 0, 0, X'E0E1E2', 'Старый отчёт')")));
        query.prepare(QStringLiteral("INSERT INTO parties VALUES(?, 1, 7, 0, 0, 1709280000000)"));
        query.addBindValue(Anna);
        ASSERT_TRUE(query.exec());
        query.prepare(QStringLiteral("INSERT INTO conversations VALUES(?, 1, 1, 1709280000000)"));
        query.addBindValue(Anna);
        ASSERT_TRUE(query.exec());
        EXPECT_EQ(historyVersion(db), 1);
        db.close();
    }
    // Qt wants no database or query object left on a connection when it is removed, which is why
    // both live in the scope above.
    QSqlDatabase::removeDatabase(QStringLiteral("first"));

    auto store = openStore();
    // The old message is found although it was inserted by hand, so the migration must also make
    // existing texts searchable, with the same folding of case and ё.
    EXPECT_EQ(texts(store->search(QStringLiteral("ОТЧЕТ")), *store),
              QStringList{QStringLiteral("Старый отчёт")});
    store->recordReceived(from(Anna, QStringLiteral("новый отчет")));
    ASSERT_TRUE(store->waitForWritten());
    EXPECT_EQ(store->search(QStringLiteral("отчет"), Anna).size(), 2);
    EXPECT_EQ(store->page(Anna, 1, 1).value(0).text, QStringLiteral("новый отчет"));
    // Closes the store, so that the version is read from the file as it was left.
    store.reset();
    QSqlDatabase db = direct(QStringLiteral("after"));
    EXPECT_EQ(historyVersion(db), HistorySchemaVersion);
    db.close();
    // Lets go of this handle before the connection is removed below.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("after"));
    // An older schema is upgraded in place and not treated as damage.
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(HistoryStoreTest, ADamagedFileIsSetAsideAndANewHistoryBegins) {
    struct Case {
        const char* name;
        std::function<void(QFile&)> damage;
    };
    const Case cases[] = {
        {"no database at all", [](QFile& file) { file.write(QByteArray(5000, 'x')); }},
        {"pages overwritten",
         [](QFile& file) {
             file.seek(file.size() / 2);
             file.write(QByteArray(8192, '\x5A'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, including its file set aside; otherwise the
        // count of one below would not hold.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        {
            // Ending the scope destroys the store, so the file is written and closed before it is
            // damaged.
            auto store = openStore();
            for (int i = 0; i < 2000; ++i)
                store->recordReceived(from(Anna, QStringLiteral("сообщение номер %1").arg(i)));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Empties the file first, so that the 5000 bytes are all it holds and no valid page
        // remains after them.
        if (QByteArray(c.name) == "no database at all")
            file.resize(0);
        c.damage(file);
        file.close();
        // Reads the damaged bytes before the store opens, because opening moves the file away.
        const QByteArray damaged = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        auto store = openStore();
        // Nothing is carried over from the damaged file; the new history starts empty.
        EXPECT_EQ(store->messageCount(), 0);
        store->recordReceived(from(Boris, QStringLiteral("дальше")));
        ASSERT_TRUE(store->waitForWritten());
        EXPECT_EQ(store->messageCount(), 1);
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file set aside is the damaged one byte for byte, so whatever it still holds is not
        // lost.
        EXPECT_EQ(kept.readAll(), damaged);
    }
}

TEST_F(HistoryStoreTest, ALockedFileHoldsTheWritesUntilItIsFree) {
    auto store = openStore();
    store->recordReceived(from(Anna, QStringLiteral("до")));
    ASSERT_TRUE(store->waitForWritten());
    {
        QSqlDatabase db = direct(QStringLiteral("lock"));
        QSqlQuery query(db);
        // In WAL mode this keeps other writers out but lets readers go on, which the count below
        // relies on.
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        for (int i = 0; i < 50; ++i)
            store->recordReceived(from(Anna, QStringLiteral("во время %1").arg(i)));
        // With the lock held the wait can only run out, and false reports that after half a
        // second.
        EXPECT_FALSE(store->waitForWritten(500));
        // Reads go on meanwhile.
        EXPECT_EQ(store->messageCount(Anna), 1);
        // Nothing was changed in this transaction; committing it just releases the lock.
        ASSERT_TRUE(query.exec(QStringLiteral("COMMIT")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    ASSERT_TRUE(store->waitForWritten());
    // One message from before the lock and the fifty that waited behind it.
    EXPECT_EQ(store->messageCount(Anna), 51);
    EXPECT_TRUE(asideFiles().isEmpty());

    // Locked at the end, with many transactions' worth waiting: the store gives them up after
    // its wait rather than one wait for each.
    QSqlDatabase db = direct(QStringLiteral("end"));
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    for (int i = 0; i < 5000; ++i)
        store->recordReceived(from(Anna, QStringLiteral("в конце")));
    QElapsedTimer clock;
    clock.start();
    // The lock is still held while the store is destroyed, so what is waiting cannot be written.
    // The destructor must nevertheless return within the ten seconds checked below.
    store.reset();
    EXPECT_LT(clock.elapsed(), 10000);
    query.exec(QStringLiteral("ROLLBACK"));
    // The query goes before its database, and both before the connection is removed.
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("end"));
}

TEST_F(HistoryStoreTest, RetentionRemovesOldMessagesAtStartAndKeepsRowsNumbered) {
    {
        // Eight messages in all: one from eleven days back, a received and a sent one for each of
        // three days, and one from today. Moving now backwards gives them their ages.
        auto store = openStore();
        now = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addDays(-11);
        store->recordReceived(from(Boris, QStringLiteral("только старое")));
        for (int days : {10, 5, 1}) {
            now = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addDays(-days);
            store->recordReceived(from(Anna, QStringLiteral("отчет за %1").arg(days)));
            store->recordSent({Anna, Boris}, {cp1251(QStringLiteral("ответ %1").arg(days))});
        }
        now = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        store->recordReceived(from(Own, QStringLiteral("себе")));
    }
    {
        auto store = openStore(0); // keeps everything
        EXPECT_EQ(store->messageCount(), 8);
    }
    // Keeping three days removes what is ten or five days old and older, and leaves three
    // messages: the pair from yesterday and the one from today.
    auto store = openStore(3);
    EXPECT_EQ(store->messageCount(), 3);
    EXPECT_EQ(store->messageCount(Anna), 2);
    // Rows are renumbered after the removal, so the oldest message left to Anna is row 0 again.
    EXPECT_EQ(store->page(Anna, 0, 1).value(0).text, QStringLiteral("отчет за 1"));
    EXPECT_EQ(store->messageCount(Boris), 1);
    EXPECT_EQ(store->page(Boris, 0, 5).size(), 1);
    EXPECT_EQ(texts(store->search(QStringLiteral("отчет")), *store),
              QStringList{QStringLiteral("отчет за 1")});
    // Removed messages must leave the search index too, or a hit would point at a message that is
    // gone.
    EXPECT_TRUE(store->search(QStringLiteral("старое")).isEmpty());
    store.reset();
    QSqlDatabase db = direct(QStringLiteral("check"));
    QSqlQuery query(db);
    // This adds no row: the full-text table takes the word as a command, and the statement fails
    // if the index is inconsistent.
    EXPECT_TRUE(query.exec(
        QStringLiteral("INSERT INTO message_words(message_words) VALUES('integrity-check')")));
    db.close();
    db = QSqlDatabase();
    query = QSqlQuery();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// A store that keeps the disk's reserve, recording how it fares; opened.
struct WatchedStore {
    WatchedStore(const QString& path, qint64 reserve)
        : store([&] {
            HistoryOptions options{path};
            options.reserveBytes = reserve;
            return options;
        }()) {
        // Connected before open, so that a change of health during opening is recorded too.
        QObject::connect(&store, &HistoryStore::healthChanged,
                         [this](HistoryHealth h) { healths.push_back(h); });
        store.open();
    }
    HistoryStore store;
    // Each change in the order it was signalled, so a test can check that none is repeated.
    std::vector<HistoryHealth> healths;
};

// A disk that fills: the writes wait in memory while it is full, or has less than the reserve
// left, and go in once there is room again; the reads go on meanwhile.
TEST(HistoryOnASmallDisk, WritesWaitWhileTheDiskIsFullAndGoInOnceThereIsRoom) {
    struct Case {
        const char* name;
        qint64 reserve;
        qint64 leave; // what the filler leaves free
    };
    // In the first case 256 KiB stay free, less than the reserve of 512 KiB, so the store must
    // hold back although the disk would still take the writes. In the second there is no reserve
    // and no room either.
    const Case cases[] = {
        {"less than the reserve left", 512 * 1024, 256 * 1024},
        {"full", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk(4 * 1024 * 1024);
        if (!disk.isMounted())
            GTEST_SKIP() << test::SmallDisk::whyNotMounted();
        WatchedStore watched(disk.filePath(QStringLiteral("parvane.history.db")), c.reserve);
        HistoryStore& store = watched.store;
        ASSERT_TRUE(test::waitUntil([&] { return store.isOpen(); }));
        store.recordReceived(from(Anna, QStringLiteral("до")));
        // Puts one message in the file before the disk fills, so that reads have something to
        // return meanwhile.
        ASSERT_TRUE(store.waitForWritten());

        test::LogCapture log("parvane.client.history");
        ASSERT_TRUE(disk.fill(c.leave));
        // Enough to need new pages: the first ones may fit in what the file has spare.
        for (int i = 0; i < 45; ++i)
            store.recordReceived(from(Anna, QStringLiteral("во время %1 ").arg(i).repeated(50)));
        ASSERT_TRUE(test::waitUntil([&] { return store.health() == HistoryHealth::Full; }));
        // The messages that wait are not visible to reads; only the one already written counts.
        EXPECT_EQ(store.messageCount(Anna), 1);
        if (c.reserve > 0) {
            EXPECT_GE(disk.available(), c.leave) << "the reserve is left alone";
        }
        EXPECT_EQ(log.lines(QtWarningMsg).size(), 1) << "logged once";

        disk.free();
        store.recordReceived(from(Anna, QStringLiteral("после"))); // tries at once
        ASSERT_TRUE(store.waitForWritten());
        // One from before, 45 that waited and one after make 47, so nothing was dropped while the
        // disk was full.
        EXPECT_EQ(store.messageCount(Anna), 47);
        ASSERT_TRUE(test::waitUntil([&] { return store.health() == HistoryHealth::Good; }));
        // Further failed attempts do not signal Full again, and Good comes once after the
        // recovery.
        EXPECT_EQ(watched.healths,
                  (std::vector<HistoryHealth>{HistoryHealth::Full, HistoryHealth::Good}));
    }
}

// A history on a disk that is read-only when the client starts: it opens for reading, without
// its write-ahead log, which it says; writes wait until the disk takes them, and then it has
// the log again.
TEST(HistoryOnASmallDisk, OnAReadOnlyDiskItSaysSoKeepsTheWritesAndTakesTheLogOnceItCan) {
    test::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << test::SmallDisk::whyNotMounted();
    const QString path = disk.filePath(QStringLiteral("parvane.history.db"));
    {
        // An older file, without the log (as a file system without it leaves one).
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), u"old"_qs);
        // Opened without the store, the file stays in SQLite's default journal mode and has no
        // write-ahead log.
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(migrateHistory(db).ok);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"old"_qs);
    // Done while the disk still takes changes, because a read-only file system refuses a change of
    // permissions.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(disk.setReadOnly(true));

    test::LogCapture log("parvane.client.history");
    WatchedStore watched(path, 0); // a disk smaller than any reserve
    HistoryStore& store = watched.store;
    ASSERT_TRUE(test::waitUntil([&] { return store.isOpen(); }));
    for (int i = 0; i < 20; ++i)
        store.recordReceived(from(Anna, QStringLiteral("пока только для чтения")));
    ASSERT_TRUE(test::waitUntil([&] { return store.health() == HistoryHealth::ReadOnly; }));
    // Reading works, but the file holds no messages yet; the twenty are still in memory.
    EXPECT_EQ(store.messageCount(), 0);
    const QStringList warnings = log.lines(QtWarningMsg);
    // One warning for opening without the log and one for the writes that fail, not one for each
    // message.
    ASSERT_EQ(warnings.size(), 2) << qPrintable(warnings.join(u'\n'));
    EXPECT_TRUE(warnings[0].contains(u"write-ahead log"_qs)) << qPrintable(warnings[0]);

    ASSERT_TRUE(disk.setReadOnly(false));
    // No new message is recorded after the disk is writable again, so those waiting must go in
    // without one.
    ASSERT_TRUE(store.waitForWritten());
    EXPECT_EQ(store.messageCount(), 20);
    ASSERT_TRUE(test::waitUntil([&] { return store.health() == HistoryHealth::Good; }));
    // Missing the log is reported at opening, the failing writes replace that state, and the
    // recovery leads straight to Good because the log is regained with it.
    EXPECT_EQ(watched.healths,
              (std::vector<HistoryHealth>{HistoryHealth::NoWal, HistoryHealth::ReadOnly,
                                          HistoryHealth::Good}));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
}

// A burst of arrivals in a child process killed with SIGKILL in its middle: what it had
// written is there, consistent, and nothing is set aside.
TEST_F(HistoryStoreTest, AKillInTheMiddleOfABurstLosesNothingWritten) {
    QProcess child;
    child.start(QStringLiteral(PARVANE_HISTORY_BURST_PROBE), {path, QStringLiteral("100000")});
    ASSERT_TRUE(child.waitForStarted());
    int written = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Reads every line that has arrived and keeps the last, the highest number the child
            // has confirmed so far.
            while (child.canReadLine())
                written = child.readLine().trimmed().toInt();
            return written >= 2000;
        },
        std::chrono::seconds(30)));
    // The child has 100000 messages to record, so a kill soon after the first 2000 hits it while
    // it is still writing.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    auto store = openStore();
    EXPECT_TRUE(asideFiles().isEmpty());
    const int count = store->messageCount();
    // The child prints only after each hundred, so more may have reached the file than the last
    // number read.
    EXPECT_GE(count, written);
    // Every message came from Anna, so her conversation and the whole history must agree; a
    // difference would mean a message was written only in part.
    EXPECT_EQ(store->messageCount(Anna), count);
    // Rows start at 0, so the last is count - 1, and asking for five from there gives just one.
    EXPECT_EQ(store->page(Anna, count - 1, 5).size(), 1);
    // The word is in every message, and a search without its own limit returns at most 10000 hits.
    EXPECT_EQ(store->search(QStringLiteral("номер")).size(), std::min(count, 10000));
}

} // namespace
} // namespace parvane
