#pragma once
// The history of 100,000 made-up messages (tests/support/historyfill.h), read through the real
// store: written once for a build of the test program and copied for each test, so that no test
// writes it again (ctest runs each test in a process of its own) and none sees another's
// changes. Beside it a reader that counts the rows the window and its models read, and a small
// conversation in memory.

#include "client/history/historyreader.h"
#include "client/history/historystore.h"
#include "tests/support/historyfill.h"
#include "tests/support/waiting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace parvane::test {

// The prepared history's file, written if this build of the test program has none yet; empty
// when it cannot be written.
QString preparedHistory(const HistoryFill& fill);

// A copy of the prepared history of its own, opened.
class FilledHistory {
public:
    FilledHistory();

    HistoryFill fill;
    QTemporaryDir dir;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<StoreHistoryReader> reader;

    // The message numbers (tests/support/historyfill.h) with the marker phrase, oldest first;
    // of one colleague, or of all with -1.
    QList<int> markerMessages(int colleague = -1) const;
};

// One conversation held in memory, with search hits as scripted; its pages can be made to fail
// from a row on, as a history that goes away while it is read.
class MemoryReader final : public HistoryReader {
public:
    struct Asked {
        QString query;
        QByteArray entry;
        int limit = 0;
    };

    // A conversation of count received messages of about 100 bytes each.
    MemoryReader(const QByteArray& entry, int count)
        : m_entry(entry) {
        const QDateTime start(QDate(2025, 1, 6), QTime(9, 0));
        for (int i = 0; i < count; ++i) {
            HistoryMessage message;
            message.id = i + 1;
            message.time = start.addSecs(60 * i);
            message.peer = entry;
            message.text = QStringLiteral("сообщение %1: ").arg(i) + QString(60, u'ж');
            m_messages.append(message);
        }
    }

    QList<HistoryConversation> conversations() const override {
        if (m_messages.isEmpty())
            return {};
        return {{m_entry, m_messages.last().time, int(m_messages.size())}};
    }
    int messageCount(const QByteArray& entry) const override {
        return entry == m_entry ? int(m_messages.size()) : 0;
    }
    QList<HistoryMessage> page(const QByteArray& entry, int first, int limit) const override {
        if (entry != m_entry || first >= failFrom)
            return {};
        return m_messages.mid(first, std::min(limit, failFrom - first));
    }
    QList<HistoryHit> search(const QString& query, const QByteArray& entry,
                             int limit) const override {
        asked.append({query, entry, limit});
        return hits.mid(0, limit);
    }

    int failFrom = std::numeric_limits<int>::max(); // the first row that cannot be read
    QList<HistoryHit> hits;
    mutable QList<Asked> asked;

private:
    QByteArray m_entry;
    QList<HistoryMessage> m_messages;
};

class CountingReader final : public HistoryReader {
public:
    explicit CountingReader(const HistoryReader& inner)
        : m_inner(inner) {}

    QList<HistoryConversation> conversations() const override { return m_inner.conversations(); }
    int messageCount(const QByteArray& entry) const override { return m_inner.messageCount(entry); }
    QList<HistoryMessage> page(const QByteArray& entry, int first, int limit) const override {
        QList<HistoryMessage> rows = m_inner.page(entry, first, limit);
        ++pages;
        rowsRead += int(rows.size());
        return rows;
    }
    QList<HistoryHit> search(const QString& query, const QByteArray& entry,
                             int limit) const override {
        return m_inner.search(query, entry, limit);
    }

    mutable int pages = 0;
    mutable int rowsRead = 0;

private:
    const HistoryReader& m_inner;
};

} // namespace parvane::test
