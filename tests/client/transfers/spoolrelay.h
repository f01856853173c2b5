#pragma once
// A relay for the client's transfers: the relay's spool with its disk store in a folder, the
// channel's part of the relay around it (who is on the channel, the streaming of downloads from
// the spool's reader) and a link to each computer: an engine in memory, or a connection of the
// channel. Messages wait in queues and run() carries them, so that no engine is called back
// while it is sending, and a test can break a computer's channel between any two steps.

#include "client/transfers/transferengine.h"
#include "server/spool/diskfilestore.h"
#include "server/spool/spool.h"

#include <QHash>
#include <QSet>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <memory>

namespace parvane::test {

class SpoolRelay : public spool::SpoolDirectory {
public:
    // Where the relay is to read a download from, and to which computer it goes.
    struct Stream {
        QByteArray host;
        QUuid id;
        std::unique_ptr<spool::SpoolFile> file;
        quint64 offset = 0;
        quint64 size = 0;
    };

    // How the relay reaches a computer.
    struct Link {
        std::function<void(const channel::Message&)> receive;
        std::function<void()> up;   // the hellos are exchanged
        std::function<void()> down; // the channel broke
        std::function<void()> pump; // the channel took what was written
    };

    explicit SpoolRelay(const QString& folder, spool::SpoolOptions options = {});

    // The computer's entry as the relay registered it; the engine is made by the test with the
    // ports that ports(host) gives.
    void registerComputer(const QByteArray& host, const QByteArray& entry);
    transfers::TransferEngine::Ports
    ports(const QByteArray& host, std::function<void(const transfers::TransferInfo&)> offered = {});
    void attach(const QByteArray& host, transfers::TransferEngine& engine);
    void attach(const QByteArray& host, Link link);
    // A message from the computer, carried by the next run().
    void fromComputer(const QByteArray& host, const channel::Message& message);
    // A computer whose program is of the earlier kind: no files for it.
    void markOriginal(const QByteArray& host) { m_original.insert(host); }

    // The computer comes onto the channel (the hellos are exchanged) or leaves it.
    void up(const QByteArray& host);
    void down(const QByteArray& host);
    bool isUp(const QByteArray& host) const { return m_up.contains(host); }

    // Carries messages and download chunks until nothing moves, or `until` holds after a step;
    // false when it stopped for `until`.
    bool run(const std::function<bool()>& until = {});

    // Every message a computer sent, in order.
    const QList<channel::Message>& sentBy(const QByteArray& host) { return m_sent[host]; }
    spool::Spool& spool() { return *m_spool; }

    // SpoolDirectory
    QByteArray registeredEntry(const QByteArray& host) const override;
    QByteArray hostOf(const QByteArray& entry) const override;
    spool::Reach reach(const QByteArray& entry) const override;

private:
    bool step();
    void handle(const QByteArray& host, const channel::Message& message);
    void deliver(const spool::Outbox& outbox);
    qint64 backlog(const QByteArray& host) const;

    spool::DiskFileStore m_store;
    std::unique_ptr<spool::Spool> m_spool;
    QHash<QByteArray, QByteArray> m_entries; // host -> entry
    QHash<QByteArray, Link> m_links;
    QSet<QByteArray> m_up;
    QSet<QByteArray> m_original;
    std::deque<std::pair<QByteArray, channel::Message>> m_toRelay;
    std::deque<spool::Outgoing> m_toComputers;
    std::list<Stream> m_streams;
    std::map<QByteArray, QList<channel::Message>> m_sent;
};

} // namespace parvane::test
