#pragma once
// The relay's file transfers on their own thread: the channel's server and its connections,
// the spool and its disk, and what the spool asks of the registry. Everything here runs on one
// thread, so nothing is locked; the registry's entries come from the relay's thread as copies,
// and the counters go to the window as copies.
//
// A connection is known by its computer's name, looked up as the line protocol's intake looks
// up a request's sender. It says hello first, and is answered with the entry the relay formed;
// its messages go to the spool, and what the spool answers goes to the computers it names: on
// the connection that asked, else on the computer's latest connection, else, for notices and
// cancels, it waits on disk for the computer's next hello. Downloads are read from the disk
// only as fast as the connection takes them, so a transfer's memory stays a few chunks.

#include "net/channel/channelserver.h"
#include "server/filerelay/filedirectory.h"
#include "server/filerelay/filerelayoptions.h"
#include "server/filerelay/pendingnotices.h"
#include "server/spool/diskfilestore.h"
#include "server/spool/spool.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <unordered_map>

namespace parvane {
class PeerNameLookup;
}

namespace parvane::files {

class FileRelay : public QObject {
    Q_OBJECT
public:
    // Data chunks are this large, and a download sends more while less than
    // `DownloadWindow` waits to be sent.
    static constexpr qint64 ChunkSize = 64 * 1024;
    static constexpr qint64 DownloadWindow = 1024 * 1024;

    FileRelay(FileRelayOptions options, const QSslKey& key, const QSslCertificate& certificate,
              PeerNameLookup& names, QObject* parent = nullptr);
    ~FileRelay() override;

    // Takes up what the state directory holds, then listens; false with errorString().
    bool start();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_server.port(); }

    void setEntries(const QByteArrayList& entries);
    spool::SpoolCounters counters() const { return m_spool.counters(); }

Q_SIGNALS:
    // Paced: a few a second at most while files move.
    void countsChanged(const parvane::spool::SpoolCounters& counts);

private:
    struct Peer;
    struct Download;
    using Peers = std::unordered_map<channel::ChannelConnection*, std::unique_ptr<Peer>>;

    Peer* peerOf(channel::ChannelConnection* connection) const; // none once it has ended
    void accept(channel::ChannelConnection* connection);
    void named(Peer& peer, const QByteArray& host);
    void received(Peer& peer, const channel::Message& message);
    void handle(Peer& peer, const channel::Message& message);
    void greet(Peer& peer, const channel::Hello& hello);
    void startDownload(Peer& peer, const channel::Accept& accept);
    void stopDownload(Peer& peer, const QUuid& id);
    void pump(Peer& peer);
    void closed(Peer& peer, const QString& reason);

    void deliver(const spool::Outbox& out, Peer* asker);
    void send(Peer& peer, const channel::Message& message);
    Peer* latestPeerOf(const QByteArray& host) const;
    int connectionsFrom(const QHostAddress& address) const;

    void checkStalls();
    void sweep();
    void countsMayHaveChanged();
    void publish();
    void saveKnownHosts();
    void savePending();

    FileRelayOptions m_options;
    PeerNameLookup& m_names;
    spool::DiskFileStore m_store;
    FileDirectory m_directory;
    spool::Spool m_spool;
    PendingNotices m_pending;
    channel::ChannelServer m_server;
    Peers m_peers;
    QHash<QByteArray, QList<Peer*>> m_hostPeers; // connections that take files, oldest first
    QTimer m_sweepTimer;
    QTimer m_stallTimer;
    QTimer m_publishTimer;
    std::optional<spool::SpoolCounters> m_published;
    int m_refused = 0; // connections refused since the last line about them
    QElapsedTimer m_refusedLogged;
    QString m_error;
};

} // namespace parvane::files
