#pragma once
// A ClientSession on a recording transport, its files in a temporary directory, with what the
// session's and the main window's tests both need: writing and reading those files, waiting
// for requests to end, handing a user list in.

#include "client/core/clientlistener.h"
#include "client/core/clientsession.h"
#include "client/core/unreadfile.h"
#include "tests/support/faketransport.h"
#include "tests/support/waiting.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace parvane::test {

class SessionTestBed {
public:
    QTemporaryDir dir;
    FakeTransport transport;
    SessionIntervals intervals;
    bool keepHistory = false; // the session keeps its history in historyPath()
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::unique_ptr<ClientListener> listener; // none: nothing arrives over the network
    std::unique_ptr<ClientSession> session;

    QString settingsPath() const { return dir.filePath(QStringLiteral("parvane.ini")); }
    QString unreadPath() const { return dir.filePath(QStringLiteral("parvane.unr")); }
    QString historyPath() const { return dir.filePath(QStringLiteral("parvane.history.db")); }

    // A new session on this bed's parts; the relay is on port 40140.
    void buildSession(QByteArrayList arguments = {}) {
        SessionEnvironment environment;
        environment.transport = &transport;
        environment.listener = listener.get();
        environment.files = {settingsPath(), unreadPath(), keepHistory ? historyPath() : QString()};
        environment.clock = clock;
        environment.arguments = std::move(arguments);
        environment.serverPort = 40140;
        environment.intervals = intervals;
        session = std::make_unique<ClientSession>(environment);
    }

    // The session's listener on a loopback port: a free one, or one another socket holds.
    void listenOnFreePort() { listenOn(0); }
    void listenOnTakenPort() {
        ASSERT_TRUE(m_occupant.listen(QHostAddress::LocalHost));
        listenOn(m_occupant.serverPort());
    }
    quint16 takenPort() const { return m_occupant.serverPort(); }

    // Every request queued so far has ended and its continuation has run.
    void settle() {
        ASSERT_TRUE(waitUntil([this] { return session->pendingRequests() == 0; }));
    }

    // The lines of every attempt, made or not, in order.
    std::vector<QByteArrayList> requests() const {
        std::vector<QByteArrayList> result;
        for (const Delivery& d : transport.attempts())
            result.push_back(d.lines);
        return result;
    }

    void writeSettings(const QByteArray& text) {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray settingsText() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeUnreadFile(const QList<QByteArrayList>& messages) {
        QFile file(unreadPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(writeUnread(file, messages));
    }
    UnreadDecoded unreadOnDisk() const {
        QFile file(unreadPath());
        return file.open(QIODevice::ReadOnly) ? readUnread(file) : UnreadDecoded();
    }

    // A "USERLIST:" reply with these entries after the asker's own.
    void receiveList(const QByteArrayList& entries) {
        session->ProcessIncoming(QByteArrayList{"USERLIST:", "\xDF (own)"} + entries);
    }

private:
    void listenOn(quint16 port) {
        ClientListener::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = port;
        listener = std::make_unique<ClientListener>(options);
    }

    QTcpServer m_occupant;
};

} // namespace parvane::test
