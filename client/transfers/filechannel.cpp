/*
 * Drives one connection to the relay through its stages and feeds the transfer engine from it.
 * connectNow() creates a connector, which ends in connected() or failed(); after connected() the
 * relay's hello must arrive before messages reach the engine. Every way out passes through
 * dropConnection() or drops the connector, and fail() then publishes the reason and schedules the
 * next attempt. Files to send go through the hasher in timer-driven slices, whether or not there
 * is a connection, and reach the engine by prepared(). Engine updates come back through
 * transferUpdated(), which also keeps the journal of uploads current.
 */
#include "client/transfers/filechannel.h"

#include "net/channel/channelconnection.h"
#include "net/channel/fingerprint.h"
#include "net/channel/relayconnector.h"

#include <QLoggingCategory>

namespace parvane::transfers {

Q_LOGGING_CATEGORY(lcFileChannel, "parvane.channel")

using namespace channel;
using State = ChannelStatus::State;

namespace {

// The files read for their hash between two turns of the event loop.
constexpr qint64 HashSlice = 4 << 20;

// What the socket's error says of the relay.
State stateOf(QAbstractSocket::SocketError error) {
    // A peer that hangs up counts as NotChannel, since something did accept the connection. Errors
    // not listed, such as an unknown host or a timeout, become Unreachable.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return State::NoChannel;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::RemoteHostClosedError:
        return State::NotChannel;
    default:
        return State::Unreachable;
    }
}

// The direction is part of the key, so a file sent and a file received under the same id keep
// separate entries.
std::pair<bool, QUuid> keyOf(const TransferInfo& info) {
    return {info.direction == TransferInfo::Direction::Receiving, info.id};
}

} // namespace

// The settings are moved into m_settings first, so the later members read from there and not from
// the emptied parameter; this relies on the declaration order in the class.
FileChannel::FileChannel(ChannelSettings settings, ChannelTimings timings, TransferLimits limits,
                         QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_timings(timings)
    , m_trust(m_settings.presetKey, m_settings.keptKey)
    , m_backoff(timings.firstRetry, timings.longestRetry)
    , m_journal(m_settings.uploadsJournal)
    , m_engine(TransferEngine::Ports{
                   [this](const Message& message) {
                       // Without a connection the message is dropped here, not queued; linkUp()
                       // and linkDown() tell the engine when there is a channel to send on.
                       if (m_connection)
                           m_connection->send(message);
                   },
                   [this] { return m_connection ? m_connection->bytesToWrite() : qint64(0); },
                   [this](const TransferInfo& info) { transferUpdated(info); },
                   [this](const TransferInfo& info) { Q_EMIT offered(info); }},
               limits) {
    for (QTimer* timer : {&m_retryTimer, &m_connectTimer, &m_helloTimer})
        timer->setSingleShot(true);
    m_connectTimer.setInterval(m_timings.connectTimeout);
    m_helloTimer.setInterval(m_timings.helloTimeout);
    m_progressTimer.setInterval(m_timings.progressInterval);
    m_progressTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &FileChannel::connectNow);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        dropConnection();
        fail(State::Unreachable, QStringLiteral("no answer within the time allowed"));
    });
    connect(&m_helloTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcFileChannel) << "the relay sent no hello";
        if (m_connection)
            m_connection->close();
    });
    // This timer is not single-shot: started with 0 it fires on each turn of the event loop until
    // hashSome() finds the hasher idle.
    connect(&m_hashTimer, &QTimer::timeout, this, &FileChannel::hashSome);
    connect(&m_progressTimer, &QTimer::timeout, this, &FileChannel::flushProgress);
}

FileChannel::~FileChannel() {
    // Runs while the engine and the maps still exist, as linkDown() may report transfers back
    // through this object.
    dropConnection();
}

// ---- The connection ------------------------------------------------------------------------

void FileChannel::start() {
    m_started = true;
    // Resumed uploads are hashed again from the start, and before the first connection attempt is
    // made.
    for (const UnfinishedUpload& upload : m_journal.load()) {
        m_engine.resume(upload);
        m_hasher.add(upload.id, upload.source.path);
    }
    if (!m_hasher.isIdle())
        m_hashTimer.start(0);
    connectNow();
}

void FileChannel::setRelay(const QString& host, quint16 port) {
    if (host == m_settings.host && port == m_settings.port)
        return;
    m_settings.host = host;
    m_settings.port = port;
    m_backoff.reset();
    // The default status is Connecting with no fingerprints, so a key refused at the old address
    // can no longer be accepted.
    setStatus({});
    if (m_started)
        connectNow();
}

void FileChannel::setName(const QByteArray& name) {
    // Used by the next hello; a connection that has already said hello keeps the old name.
    m_settings.name = name;
}

void FileChannel::connectNow() {
    m_retryTimer.stop();
    dropConnection();
    // Without a host no attempt is made and no retry is set; setRelay() starts things again.
    if (m_settings.host.isEmpty())
        return;
    m_connector = new RelayConnector([this](const QByteArray& key) { return trust(key); }, this);
    connect(m_connector, &RelayConnector::connected, this, &FileChannel::connected);
    connect(m_connector, &RelayConnector::failed, this, &FileChannel::failed);
    m_connectTimer.start();
    m_connector->connectTo(m_settings.host, m_settings.port);
}

// Ends the attempt or the connection without a word to anyone: the caller says what follows.
void FileChannel::dropConnection() {
    m_connectTimer.stop();
    m_helloTimer.stop();
    // Deleting the object clears the QPointer too, so a second call finds nothing to delete.
    if (m_connector)
        delete m_connector.data(); // aborts the attempt's socket with it
    if (m_connection) {
        // Detached before closing, so that close() cannot call back into closed() and report a
        // failure of its own. The deletion is deferred because this may run inside one of the
        // connection's own signals.
        m_connection->disconnect(this);
        m_connection->close();
        m_connection->deleteLater();
    }
    // linkUp() was called only if the hello was accepted, so linkDown() is paired with it by the
    // same flag.
    if (m_helloed)
        m_engine.linkDown();
    m_helloed = false;
}

bool FileChannel::trust(const QByteArray& fingerprint) {
    // The verdict is kept because failed() hears only that a key was refused and needs it to tell
    // which rule refused it.
    m_verdict = m_trust.check(fingerprint);
    if (m_verdict == RelayTrust::Verdict::FirstUse) {
        qCInfo(lcFileChannel) << "trusting the relay's key" << formatFingerprint(fingerprint)
                              << "from now on";
        Q_EMIT keyKept(m_trust.kept());
    }
    return m_verdict == RelayTrust::Verdict::Trusted || m_verdict == RelayTrust::Verdict::FirstUse;
}

void FileChannel::failed(const QString& reason, const QByteArray& fingerprint,
                         QAbstractSocket::SocketError error) {
    m_connectTimer.stop();
    // Deferred, since this slot runs inside the connector's own signal; clearing the pointer keeps
    // dropConnection() from deleting it at once.
    m_connector->deleteLater();
    m_connector = nullptr;
    // No fingerprint means that the attempt did not fail over a key, so the socket's error decides
    // the state.
    if (fingerprint.isEmpty()) {
        fail(stateOf(error), reason);
        return;
    }
    ChannelStatus status;
    status.offeredFingerprint = formatFingerprint(fingerprint);
    status.detail = reason;
    switch (m_verdict) {
    case RelayTrust::Verdict::Changed:
        qCWarning(lcFileChannel) << "the relay's key changed from" << m_trust.kept() << "to"
                                 << status.offeredFingerprint << "; refused until accepted";
        status.state = State::KeyChanged;
        status.trustedFingerprint = m_trust.kept();
        setStatus(status);
        return; // the user is to decide
    // No retry is started here or for a changed key, as a new attempt would meet the same refusal.
    // A changed key waits for acceptChangedKey() or another relay address; a bad preset is left
    // only through a new address or start().
    case RelayTrust::Verdict::BadPreset:
        qCWarning(lcFileChannel) << "the preset relay key" << m_settings.presetKey
                                 << "is no SHA-256 fingerprint: every key is refused";
        status.state = State::BadPreset;
        setStatus(status);
        return;
    default:
        qCWarning(lcFileChannel) << "the relay's key" << status.offeredFingerprint
                                 << "is not the preset one";
        status.state = State::KeyNotPreset;
        status.trustedFingerprint = formatFingerprint(parseFingerprint(m_settings.presetKey));
        setStatus(status);
        // Unlike the two cases above, this one is tried again, so a relay that later shows the
        // preset key is taken without any action by the user.
        m_retryTimer.start(m_backoff.next());
        return;
    }
}

void FileChannel::connected(ChannelConnection* connection) {
    m_connectTimer.stop();
    m_connector->deleteLater();
    m_connector = nullptr;
    m_connection = connection;
    // Owned by the channel from here on, so the connection does not go away with the connector.
    connection->setParent(this);
    connect(connection, &ChannelConnection::received, this, &FileChannel::received);
    // Each write that goes out gives the engine a chance to send more, so a large file follows the
    // pace of the socket.
    connect(connection, &ChannelConnection::written, this, [this] { m_engine.pump(); });
    connect(connection, &ChannelConnection::closed, this, &FileChannel::closed);
    connection->send(
        Hello{ProtocolVersion, Role::Client, m_settings.name, {quint32(Capability::Files)}});
    m_helloTimer.start();
}

void FileChannel::received(const Message& message) {
    // Once past the hello, everything goes to the engine; an error without a transfer id concerns
    // the whole channel and is logged here as well.
    if (m_helloed) {
        if (const auto* error = std::get_if<ErrorMessage>(&message); error && error->id.isNull())
            qCWarning(lcFileChannel) << "the relay ends the channel:" << error->text;
        m_engine.received(message);
        return;
    }
    if (const auto* error = std::get_if<ErrorMessage>(&message)) {
        // A relay that refuses this client's hello, as one of another version does.
        dropConnection();
        fail(State::NotChannel, error->text);
        return;
    }
    const auto* hello = std::get_if<Hello>(&message);
    if (!hello || hello->role != Role::Relay) {
        qCInfo(lcFileChannel) << "the relay spoke before its hello; closing";
        m_connection->close();
        return;
    }
    m_helloTimer.stop();
    if (!hello->can(Capability::Files)) {
        dropConnection();
        fail(State::NoFiles, QStringLiteral("the relay's hello offers no files"));
        return;
    }
    qCInfo(lcFileChannel) << "on the relay's channel as" << hello->name;
    m_helloed = true;
    // Reset only after a usable hello. A relay that accepts connections but breaks off before it
    // goes on being tried with growing delays.
    m_backoff.reset();
    setStatus({State::Ready, {}, {}, {}});
    m_engine.linkUp();
}

void FileChannel::closed(const QString& reason) {
    // Read first, because dropConnection() clears the flag. A channel that worked goes back to
    // Connecting, while one that never said hello is reported as NotChannel.
    const bool wasReady = m_helloed;
    dropConnection();
    if (wasReady) {
        fail(State::Connecting,
             reason.isEmpty() ? QStringLiteral("the relay closed the channel") : reason);
    } else {
        fail(State::NotChannel,
             reason.isEmpty() ? QStringLiteral("closed without a hello") : reason);
    }
}

void FileChannel::fail(State state, const QString& detail, bool retry) {
    // Compared with the old status before it is replaced, so a series of retries failing in the
    // same way logs one line, not one per attempt.
    if (state != m_status.state)
        qCInfo(lcFileChannel) << "files through" << m_settings.host << m_settings.port
                              << "unavailable:" << detail;
    setStatus({state, {}, {}, detail});
    if (retry)
        m_retryTimer.start(m_backoff.next());
}

void FileChannel::setStatus(ChannelStatus status) {
    // The detail is compared too: the same state with a new reason is still announced.
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged(m_status);
}

void FileChannel::acceptChangedKey(const QString& fingerprint) {
    // The relay may have been changed, or shown yet another key, since the user was asked; only
    // the key currently refused can be accepted.
    if (m_status.state != State::KeyChanged || fingerprint != m_status.offeredFingerprint)
        return;
    if (!m_trust.acceptChanged(parseFingerprint(fingerprint)))
        return;
    qCInfo(lcFileChannel) << "the user accepts the relay's new key" << fingerprint;
    Q_EMIT keyKept(m_trust.kept());
    m_backoff.reset();
    setStatus({});
    connectNow();
}

// ---- Transfers -----------------------------------------------------------------------------

void FileChannel::sendFiles(const QStringList& paths, const QByteArrayList& recipients) {
    if (recipients.isEmpty())
        return;
    const SourceList list = sourceFiles(paths, MaxFilesAtOnce);
    if (list.truncated)
        qCWarning(lcFileChannel) << "only the first" << MaxFilesAtOnce << "files of" << paths
                                 << "are sent";
    // The engine's id for the transfer is also the hasher's, which is how the result finds its way
    // back in hashSome().
    for (const SourceFile& file : list.files)
        m_hasher.add(m_engine.add(file, recipients), file.path);
    if (!m_hasher.isIdle())
        m_hashTimer.start(0);
}

void FileChannel::hashSome() {
    // One slice is at most 4 MiB (4 << 20 is 4194304 bytes), after which other events get their
    // turn. Progress is taken after the step, so it already describes the next file, or carries a
    // null id when the queue is empty.
    const QList<FileHasher::Result> done = m_hasher.step(HashSlice);
    m_engine.hashing(m_hasher.progress());
    for (const FileHasher::Result& result : done)
        m_engine.prepared(result);
    if (m_hasher.isIdle())
        m_hashTimer.stop();
}

void FileChannel::save(const QUuid& id, const QString& folder) {
    m_engine.save(id, folder);
}

void FileChannel::decline(const QUuid& id) {
    m_engine.decline(id);
}

void FileChannel::cancel(bool receiving, const QUuid& id) {
    // Only files to send are ever hashed. If this one is already done, the hasher finds nothing
    // and does nothing.
    if (!receiving)
        m_hasher.remove(id);
    m_engine.cancel(
        receiving ? TransferInfo::Direction::Receiving : TransferInfo::Direction::Sending, id);
}

// A change of phase is told at once; progress at most every progressInterval.
void FileChannel::transferUpdated(const TransferInfo& info) {
    const auto key = keyOf(info);
    const auto shown = m_shownPhase.find(key);
    if (shown == m_shownPhase.end() || shown->second != info.phase) {
        m_shownPhase[key] = info.phase;
        // Progress still waiting is older than this change of phase and would otherwise be told
        // after it.
        m_unshown.erase(key);
        if (info.direction == TransferInfo::Direction::Sending)
            m_journal.save(m_engine.unfinishedUploads());
        Q_EMIT transferChanged(info);
        return;
    }
    // Later progress overwrites earlier. With the default 250 ms, updates at 0, 100 and 200 ms
    // lead to one signal at about 250 ms carrying the last of them.
    m_unshown[key] = info;
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void FileChannel::flushProgress() {
    // The map is emptied before anything is emitted, so an update caused by a receiver goes into a
    // fresh map and not the one being walked.
    for (const auto& [key, info] : std::exchange(m_unshown, {}))
        Q_EMIT transferChanged(info);
}

} // namespace parvane::transfers
