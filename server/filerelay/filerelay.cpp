/*
 * Runs the relay's end of the file channel, carrying messages between the programs connected to it
 * and the spool. accept() makes a Peer, which waits for its computer's name; its messages then go
 * through received() and handle() to the spool, whose answers deliver() sends on or keeps for a
 * computer that is away. pump() feeds downloads to a connection as its earlier bytes are written.
 * closed() only marks a peer as ended and leaves its erasure to the event loop, so code that may
 * run in between checks `ended` first.
 */
#include "server/filerelay/filerelay.h"

#include "net/peernamelookup.h"
#include "protocol/wiretext.h"
#include "server/filerelay/filerelaylog.h"
#include "server/filerelay/greeting.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <deque>

namespace parvane::files {

using namespace channel;
using Clock = StallWatch::Clock;

namespace {

constexpr char KnownHostsFile[] = "file-hosts";
constexpr char PendingFile[] = "pending-notices";
constexpr qint64 LargestStateFile = 64 << 20;
// Messages a connection may send before its computer's name is known.
constexpr qsizetype EarlyMessages = 16;
constexpr std::chrono::milliseconds PublishPace{250};
// How long a closed connection may take to send its last bytes.
constexpr std::chrono::milliseconds Farewell{5000};
constexpr std::chrono::milliseconds RefusalLogPace{10000};

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

// One file on its way to a peer. pump() reads without naming an offset, so the file has to stand
// at `position` for the bytes to match the offset sent with them.
struct FileRelay::Download {
    QUuid id;
    std::unique_ptr<spool::SpoolFile> file;
    quint64 position = 0;
    quint64 size = 0;
};

// What the relay knows of one connection. The signal handlers hold references to it, so its
// address has to stay the same until closed() has disconnected them; the map therefore holds it
// through a unique_ptr.
struct FileRelay::Peer {
    Peer(ChannelConnection* c, const QHostAddress& from, StallWatch::Limit limit)
        : connection(c)
        , address(from)
        , watch(limit) {}

    // For the log: the address stands in until the lookup has answered, and afterwards if the name
    // came back empty.
    QString name() const {
        return isNamed && !host.isEmpty() ? textFrom1251(host) : address.toString();
    }

    ChannelConnection* connection;
    QHostAddress address;
    QByteArray host;
    // Set once the lookup has answered, even with an empty name, so `host` alone cannot tell
    // waiting from nameless.
    bool isNamed = false;
    bool greeted = false;
    bool takesFiles = false;
    // Set by closed(). The peer stays in the map until the queued erase, and must not be sent to
    // in that time.
    bool ended = false;
    QList<Message> early;           // until the name is known
    QSet<QUuid> uploads;            // under way from this connection
    std::deque<Download> downloads; // the front sends next
    StallWatch watch;
};

FileRelay::FileRelay(FileRelayOptions options, const QSslKey& key,
                     const QSslCertificate& certificate, PeerNameLookup& names, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_names(names)
    , m_store(QDir(m_options.stateDirectory).filePath(QStringLiteral("spool")))
    , m_spool(
          m_options.spool, m_store, m_directory,
          m_options.now ? m_options.now : [] { return QDateTime::currentDateTimeUtc(); })
    , m_server(key, certificate, m_options.channel)
    , m_sweepTimer(this)
    , m_stallTimer(this)
    , m_publishTimer(this) {
    connect(&m_server, &ChannelServer::connected, this, &FileRelay::accept);
    m_sweepTimer.setInterval(m_options.sweepInterval);
    connect(&m_sweepTimer, &QTimer::timeout, this, &FileRelay::sweep);
    // A period of 60 s is checked every 15 s; one of 20 ms would give 5 ms and is raised to 10.
    m_stallTimer.setInterval(std::max(m_options.stall.period / 4, std::chrono::milliseconds(10)));
    connect(&m_stallTimer, &QTimer::timeout, this, &FileRelay::checkStalls);
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(PublishPace);
    connect(&m_publishTimer, &QTimer::timeout, this, &FileRelay::publish);
}

// QObject's destructor deletes the children after the members here are gone, so a handler still
// connected would be called with a reference to a destroyed Peer.
FileRelay::~FileRelay() {
    // The connections, children of this, go with their files; nothing is told, as after a
    // crash, and nothing they signal on the way reaches this.
    for (ChannelConnection* connection :
         findChildren<ChannelConnection*>(Qt::FindDirectChildrenOnly))
        connection->disconnect(this);
}

// Brings back what the last run left before it listens, so that the first hello meets the loaded
// spool, known hosts and notices. A state file that cannot be opened leaves its list empty and the
// start goes on; an unusable folder or a failed listen ends it, with the reason in m_error.
bool FileRelay::start() {
    if (!m_store.isUsable()) {
        m_error =
            QStringLiteral("cannot use the spool's folder in %1").arg(m_options.stateDirectory);
        return false;
    }
    m_spool.load();
    const QDir state(m_options.stateDirectory);
    QFile hosts(state.filePath(QLatin1String(KnownHostsFile)));
    if (hosts.open(QIODevice::ReadOnly))
        m_directory.setKnownHosts(decodeHosts(hosts.read(LargestStateFile)));
    QFile pending(state.filePath(QLatin1String(PendingFile)));
    if (pending.open(QIODevice::ReadOnly)) {
        if (std::optional<PendingNotices> kept =
                PendingNotices::decode(pending.read(LargestStateFile)))
            m_pending = std::move(*kept);
        else
            qCWarning(filesLog) << "the notices waiting for computers away in" << pending.fileName()
                                << "cannot be read; they are lost";
    }
    if (!m_server.listen(m_options.address, m_options.port)) {
        m_error = m_server.errorString();
        return false;
    }
    m_sweepTimer.start();
    m_stallTimer.start();
    publish();
    return true;
}

void FileRelay::setEntries(const QByteArrayList& entries) {
    m_directory.setEntries(entries);
}

// Null for an ended peer as well as for an unknown connection, so that a late timer or lookup
// leaves a closing one alone.
FileRelay::Peer* FileRelay::peerOf(ChannelConnection* connection) const {
    const auto it = m_peers.find(connection);
    return it == m_peers.end() || it->second->ended ? nullptr : it->second.get();
}

void FileRelay::accept(ChannelConnection* connection) {
    connection->setParent(this);
    const QHostAddress address = connection->socket()->peerAddress();
    if (int(m_peers.size()) >= m_options.maxConnections ||
        connectionsFrom(address) >= m_options.maxConnectionsPerComputer) {
        // A line now and then, not one a connection: a flood must not fill the log.
        ++m_refused;
        // The first refusal is logged at once; later ones add up in m_refused until one comes
        // after 10 s have passed, and go out as one number.
        if (!m_refusedLogged.isValid() || m_refusedLogged.elapsed() >= RefusalLogPace.count()) {
            qCWarning(filesLog).noquote().nospace()
                << "refused " << m_refused << " channel connection(s), the last from "
                << address.toString() << ": "
                << (int(m_peers.size()) >= m_options.maxConnections
                        ? "too many in all"
                        : "too many from that computer");
            m_refused = 0;
            m_refusedLogged.start();
        }
        connection->close();
        connection->deleteLater();
        return;
    }
    auto owned = std::make_unique<Peer>(connection, address, m_options.stall);
    Peer& peer = *owned;
    // In the map before the lookup is asked, since its answer finds the peer there, however soon
    // it comes.
    m_peers.emplace(connection, std::move(owned));
    // Disconnected in closed(), before the peer goes.
    connect(connection, &ChannelConnection::received, this,
            [this, &peer](const Message& message) { received(peer, message); });
    connect(connection, &ChannelConnection::written, this, [this, &peer](qint64 bytes) {
        peer.watch.moved(quint64(bytes), Clock::now());
        pump(peer);
    });
    connect(connection, &ChannelConnection::closed, this,
            [this, &peer](const QString& reason) { closed(peer, reason); });
    const QPointer<ChannelConnection> guard(connection);
    QTimer::singleShot(m_options.helloTimeout, this, [this, guard] {
        Peer* late = guard ? peerOf(guard) : nullptr;
        if (late && !late->greeted) {
            qCDebug(filesLog).noquote()
                << "closing the channel of" << late->name() << ": no hello in time";
            late->connection->close();
        }
    });
    m_names.lookup(address, [this, guard](const QByteArray& name) {
        if (Peer* found = guard ? peerOf(guard) : nullptr)
            named(*found, name);
    });
}

int FileRelay::connectionsFrom(const QHostAddress& address) const {
    int count = 0;
    for (const auto& [connection, peer] : m_peers)
        count += !peer->ended && peer->address == address;
    return count;
}

// Messages that came early are replayed in their order through received(), which lets them pass
// now that isNamed is set. Any of them may end the peer, so `ended` is checked before each.
void FileRelay::named(Peer& peer, const QByteArray& host) {
    peer.host = host;
    peer.isNamed = true;
    const QList<Message> early = std::exchange(peer.early, {});
    for (const Message& message : early) {
        if (peer.ended)
            return;
        received(peer, message);
    }
}

// The spool is told whose message it gets by host name, so none is handled before the name is
// known. Up to 16 wait for it; the seventeenth fails the connection.
void FileRelay::received(Peer& peer, const Message& message) {
    if (peer.ended)
        return;
    if (!peer.isNamed) {
        if (peer.early.size() >= EarlyMessages)
            peer.connection->fail(ErrorCode::Malformed,
                                  QStringLiteral("too many messages before the hello's answer"));
        else
            peer.early.append(message);
        return;
    }
    handle(peer, message);
    countsMayHaveChanged();
}

// The order of the checks matters: an unknown message fails the connection before the hello, but
// after it is passed over, even from a program that takes no files.
void FileRelay::handle(Peer& peer, const Message& message) {
    if (const auto* hello = std::get_if<Hello>(&message)) {
        if (peer.greeted)
            peer.connection->fail(ErrorCode::Malformed, QStringLiteral("a second hello"));
        else
            greet(peer, *hello);
        return;
    }
    if (!peer.greeted) {
        peer.connection->fail(ErrorCode::Malformed, QStringLiteral("the hello comes first"));
        return;
    }
    if (std::holds_alternative<UnknownMessage>(message))
        return; // of a later version; its sender knows that this relay does not take it
    if (!peer.takesFiles) {
        peer.connection->fail(ErrorCode::Malformed,
                              QStringLiteral("files from a program that said it takes none"));
        return;
    }
    const QByteArray& host = peer.host;
    std::visit(Overloaded{
                   [&](const Offer& offer) { deliver(m_spool.offer(host, offer), &peer); },
                   [&](const Data& data) {
                       peer.watch.moved(quint64(data.bytes.size()), Clock::now());
                       // Noted before the spool sees the data, because a Done or an error among
                       // its answers takes the id out again in send(). In the other order a
                       // finished upload would stay in the set and keep the connection counted as
                       // busy in checkStalls().
                       peer.uploads.insert(data.id);
                       deliver(m_spool.receive(host, data), &peer);
                   },
                   [&](const Cancel& cancel) {
                       peer.uploads.remove(cancel.id);
                       deliver(m_spool.cancel(host, cancel.id), &peer);
                   },
                   [&](const Accept& accept) { startDownload(peer, accept); },
                   [&](const Decline& decline) {
                       stopDownload(peer, decline.id);
                       deliver(m_spool.decline(host, decline.id), &peer);
                   },
                   [&](const Done& done) {
                       stopDownload(peer, done.id);
                       deliver(m_spool.taken(host, done.id), &peer);
                   },
                   [&](const ErrorMessage& error) {
                       qCInfo(filesLog).noquote() << peer.name() << "reports:" << error.text;
                       if (!error.id.isNull())
                           stopDownload(peer, error.id);
                   },
                   [&](const auto&) {}, // hello answered above; what only the relay sends
               },
               message);
}

// The host joins the directory before the spool hears of it, so that reach() already finds it on
// the channel while the spool answers. Notices kept while it was away go out ahead of those
// answers, and are first taken out of the saved file, so that a restart does not bring them back.
void FileRelay::greet(Peer& peer, const Hello& hello) {
    const HelloAnswer answer = answerHello(hello, peer.host);
    if (const auto* error = std::get_if<ErrorMessage>(&answer)) {
        qCInfo(filesLog).noquote() << "refused the hello of" << peer.name() << ":" << error->text;
        peer.connection->fail(error->code, error->text);
        return;
    }
    peer.connection->send(std::get<Hello>(answer));
    peer.greeted = true;
    peer.takesFiles = hello.can(Capability::Files);
    if (m_directory.joined(peer.host, peer.takesFiles))
        saveKnownHosts();
    if (!peer.takesFiles || peer.host.isEmpty())
        return;
    m_hostPeers[peer.host].append(&peer);
    qCDebug(filesLog).noquote() << peer.name() << "is on the channel";
    const QList<Message> waiting = m_pending.take(peer.host);
    if (!waiting.isEmpty())
        savePending();
    for (const Message& message : waiting)
        send(peer, message);
    deliver(m_spool.connected(peer.host), &peer);
}

void FileRelay::startDownload(Peer& peer, const Accept& accept) {
    spool::Download download = m_spool.accept(peer.host, accept);
    if (!download.file) {
        deliver(download.refusal, &peer);
        return;
    }
    stopDownload(peer, accept.id); // an accept again goes on from its own offset
    // An offset at or past the end queues nothing: with a size of 1000, an accept at 1000 has no
    // bytes left to send.
    if (accept.offset < download.size)
        peer.downloads.push_back(
            {accept.id, std::move(download.file), accept.offset, download.size});
    pump(peer);
}

void FileRelay::stopDownload(Peer& peer, const QUuid& id) {
    std::erase_if(peer.downloads, [&](const Download& d) { return d.id == id; });
}

// Reads on only while the connection has room: a slow recipient holds a few chunks, not the file.
void FileRelay::pump(Peer& peer) {
    while (!peer.ended && !peer.downloads.empty() &&
           peer.connection->bytesToWrite() < DownloadWindow) {
        Download& download = peer.downloads.front();
        const QByteArray bytes = download.file->read(
            qint64(qMin<quint64>(ChunkSize, download.size - download.position)));
        // At least one byte was asked for, as a download leaves the queue once its position
        // reaches the size. An empty read is therefore a failure or a file that ends too soon, not
        // a normal end.
        if (bytes.isEmpty()) {
            const QUuid id = download.id;
            qCWarning(filesLog).noquote() << "reading" << id.toString() << "for" << peer.name()
                                          << "failed at" << download.position;
            peer.downloads.pop_front();
            send(peer, ErrorMessage{ErrorCode::DiskFailure,
                                    QStringLiteral("the relay could not read the file"), id});
            continue;
        }
        // Built before the position moves on, since it carries the offset of its first byte: 1000
        // bytes in chunks of 400 would go out at 0, 400 and 800, the last with 200. `download`
        // must not be used once the queue has been rearranged below.
        const Data data{download.id, download.position, bytes};
        download.position += quint64(bytes.size());
        if (download.position >= download.size) {
            peer.downloads.pop_front();
        } else if (peer.downloads.size() > 1) {
            // Several downloads on one connection take turns, chunk by chunk.
            peer.downloads.push_back(std::move(download));
            peer.downloads.pop_front();
        }
        peer.connection->send(data);
    }
}

void FileRelay::closed(Peer& peer, const QString& reason) {
    if (peer.ended)
        return;
    // Set first, so that whatever runs from here on, a second closed() included, leaves the peer
    // alone.
    peer.ended = true;
    ChannelConnection* connection = peer.connection;
    connection->disconnect(this);
    if (!reason.isEmpty())
        qCInfo(filesLog).noquote() << "the channel of" << peer.name() << "ended:" << reason;
    const auto hostPeers = m_hostPeers.find(peer.host);
    // Only a peer that greet() put in the list is found here, so that left() is called just for
    // connections joined() could have counted.
    if (hostPeers != m_hostPeers.end() && hostPeers->removeOne(&peer)) {
        m_directory.left(peer.host);
        if (hostPeers->isEmpty())
            m_hostPeers.erase(hostPeers);
    }
    // The spool hears of it only when no listed connection of the host remains: with two open, the
    // first to close says nothing.
    if (peer.isNamed && !m_hostPeers.contains(peer.host))
        m_spool.disconnected(peer.host);
    peer.downloads.clear();
    // The peer goes once what called this has returned; the connection once its last bytes
    // (an error that ended it) are out, or the time for them is up.
    QMetaObject::invokeMethod(
        this,
        [this, connection] {
            m_peers.erase(connection);
            QSslSocket* socket = connection->socket();
            if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
                connection->deleteLater();
                return;
            }
            connect(socket, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
            QTimer::singleShot(Farewell, connection, &QObject::deleteLater);
        },
        Qt::QueuedConnection);
    countsMayHaveChanged();
}

// A message for the asker's own computer goes back on the asker's connection, even if a newer one
// exists. Others go to the newest connection of their host, or are kept until that host says
// hello.
void FileRelay::deliver(const spool::Outbox& out, Peer* asker) {
    // In the loop keep() stands before `kept` in the ||, or the first notice kept would stop the
    // later ones from being stored.
    bool kept = false;
    for (const spool::Outgoing& outgoing : out) {
        Peer* target = asker && !asker->ended && asker->host == outgoing.host
                           ? asker
                           : latestPeerOf(outgoing.host);
        if (target)
            send(*target, outgoing.message);
        else
            kept = m_pending.keep(outgoing.host, outgoing.message) || kept;
    }
    if (kept)
        savePending();
}

// Keeps the transfers in step with what the program is told: a Resume marks an upload as under
// way, and a Done or an error ends it. A Cancel stops the download on all of the host's
// connections, as it may be running on another than the one told.
void FileRelay::send(Peer& peer, const Message& message) {
    if (peer.ended)
        return;
    if (const auto* resume = std::get_if<Resume>(&message))
        peer.uploads.insert(resume->id);
    else if (const auto* done = std::get_if<Done>(&message))
        peer.uploads.remove(done->id);
    else if (const auto* error = std::get_if<ErrorMessage>(&message))
        peer.uploads.remove(error->id);
    else if (const auto* cancel = std::get_if<Cancel>(&message)) {
        for (Peer* other : m_hostPeers.value(peer.host))
            stopDownload(*other, cancel->id);
    }
    peer.connection->send(message);
}

FileRelay::Peer* FileRelay::latestPeerOf(const QByteArray& host) const {
    const auto it = m_hostPeers.find(host);
    return it == m_hostPeers.end() || it->isEmpty() ? nullptr : it->last();
}

void FileRelay::checkStalls() {
    const Clock::time_point now = Clock::now();
    for (auto& [connection, peer] : m_peers) {
        if (peer->ended)
            continue;
        // Unsent bytes count too, so that a connection stays busy when its last chunk has left the
        // queue but not yet been written.
        const bool busy =
            !peer->uploads.isEmpty() || !peer->downloads.empty() || connection->bytesToWrite() > 0;
        peer->watch.setBusy(busy, now);
        if (!peer->watch.isStalled(now))
            continue;
        qCInfo(filesLog).noquote().nospace()
            << "closing the channel of " << peer->name() << ": its transfers moved less than "
            << m_options.stall.bytes << " bytes in " << m_options.stall.period.count() << " ms";
        connection->close(); // the peer stays in the map until the queued erase
    }
}

void FileRelay::sweep() {
    deliver(m_spool.sweep(), nullptr);
    countsMayHaveChanged();
}

void FileRelay::countsMayHaveChanged() {
    // A running timer is not started again, or steady traffic would put publishing off for good.
    // Changes at 0, 100 and 200 ms give one publish at about 250.
    if (!m_publishTimer.isActive())
        m_publishTimer.start();
}

void FileRelay::publish() {
    const spool::SpoolCounters now = m_spool.counters();
    if (m_published && *m_published == now)
        return;
    m_published = now;
    Q_EMIT countsChanged(now);
}

namespace {

// QSaveFile writes to a temporary file and puts it in place on commit(), so a write that fails
// leaves the old file as it was. The failure is only logged, and the relay goes on with what it
// has in memory.
void writeStateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()))
        qCWarning(filesLog).noquote() << "cannot write" << path << ":" << file.errorString();
}

} // namespace

void FileRelay::saveKnownHosts() {
    writeStateFile(QDir(m_options.stateDirectory).filePath(QLatin1String(KnownHostsFile)),
                   encodeHosts(m_directory.knownHosts()));
}

void FileRelay::savePending() {
    writeStateFile(QDir(m_options.stateDirectory).filePath(QLatin1String(PendingFile)),
                   m_pending.encode());
}

} // namespace parvane::files
