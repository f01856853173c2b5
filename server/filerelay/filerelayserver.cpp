/*
 * Runs a FileRelay on a thread of its own and stands for it on the owner's thread. The constructor
 * starts the thread and waits for its event loop; start() reads the key, then builds the relay and
 * what it asks over there; stop() takes them down there before it ends the thread. Calls go across
 * through m_context and block until they are done, so the members they write need no lock. They
 * must not be made from the thread itself, which would then wait for itself.
 */
#include "server/filerelay/filerelayserver.h"

#include "net/channel/fingerprint.h"
#include "net/lookuppool.h"
#include "net/peernamecache.h"
#include "server/computername.h"
#include "server/filerelay/filerelay.h"
#include "server/filerelay/filerelaylog.h"
#include "server/filerelay/sizetext.h"
#include "server/identity/relayidentity.h"
#include "server/relayserver.h"

namespace parvane::files {

namespace {

// Shared by start() and relayFingerprint(), so that whichever runs first makes the same kind of
// certificate, named after this computer.
identity::IdentityOutcome loadIdentity(const QString& stateDirectory) {
    return identity::loadOrCreateIdentity(stateDirectory,
                                          QString::fromLocal8Bit(computerNameFromEnvironment()));
}

} // namespace

// Made and ended on the thread.
struct FileRelayServer::ThreadParts {
    // Each part is built on the one before it. Members are destroyed in reverse order, so the
    // relay goes first also when a failed start drops the parts whole.
    std::unique_ptr<PooledLookups> lookups;
    std::unique_ptr<PeerNameCache> names;
    std::unique_ptr<FileRelay> relay;
};

FileRelayServer::FileRelayServer(FileRelayOptions options, RelayServer& relay, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_relay(relay) {
    // Running from now on, before the relay takes connections: they may use up the process's
    // descriptors, and a thread's event loop cannot begin without one.
    m_thread.setObjectName(QStringLiteral("files"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // An empty call returns only once the event loop has run it, which proves that the loop is up
    // before the constructor ends.
    QMetaObject::invokeMethod(
        m_context, [] {}, Qt::BlockingQueuedConnection);
}

FileRelayServer::~FileRelayServer() {
    stop();
}

bool FileRelayServer::start() {
    const identity::IdentityOutcome identity = loadIdentity(m_options.stateDirectory);
    // The thread stays up after this failure, idle until the destructor stops it.
    if (!identity.identity) {
        m_error = identity.error;
        qCCritical(filesLog).noquote() << "no file transfers:" << m_error;
        return false;
    }
    m_fingerprint = identity.identity->fingerprint;
    if (identity.created)
        qCInfo(filesLog).noquote() << "made the channel's key in" << m_options.stateDirectory;

    // The blocking call keeps `identity` alive for the lambda's reference, and m_error, m_port and
    // m_parts are read here only after it returns.
    QMetaObject::invokeMethod(
        m_context,
        [this, &identity] {
            auto parts = std::make_unique<ThreadParts>();
            parts->lookups = std::make_unique<PooledLookups>(m_relay.lookups());
            parts->names =
                std::make_unique<PeerNameCache>(*parts->lookups, PeerNameCache::Options{});
            parts->relay = std::make_unique<FileRelay>(
                m_options, identity.identity->key, identity.identity->certificate, *parts->names);
            // Before the start, which publishes the first counts.
            connect(parts->relay.get(), &FileRelay::countsChanged, this,
                    &FileRelayServer::countsChanged);
            if (!parts->relay->start()) {
                // Returning drops `parts` on this thread, where they were made, and leaves m_parts
                // null, which is how start() sees the failure.
                m_error = parts->relay->errorString();
                return;
            }
            m_port = parts->relay->port();
            m_parts = std::move(parts);
        },
        Qt::BlockingQueuedConnection);
    if (!m_parts) {
        stop();
        qCCritical(filesLog).noquote()
            << "no file transfers: cannot listen on port" << m_options.port << ":" << m_error;
        return false;
    }
    // Reached only with m_parts set, so the pointer taken here is never null.
    m_relay.shareEntries(m_parts->relay.get(),
                         [relay = m_parts->relay.get()](const QByteArrayList& entries) {
                             relay->setEntries(entries);
                         });
    const spool::SpoolOptions& limits = m_options.spool;
    qCInfo(filesLog).noquote().nospace()
        << "files on " << m_options.address.toString() << ':' << m_port << ", key fingerprint "
        << channel::formatFingerprint(m_fingerprint) << "; state in " << m_options.stateDirectory
        << "; files up to " << sizeText(limits.maxFileSize, SizeUnits::English) << ", "
        << sizeText(limits.senderQuota, SizeUnits::English) << " per computer, "
        << sizeText(limits.totalQuota, SizeUnits::English) << " in all, kept "
        << std::chrono::duration<double, std::ratio<86400>>(limits.keepTime).count() << " days";
    return true;
}

void FileRelayServer::stop() {
    // Makes a second call harmless: after a failed listen start() has already stopped the thread,
    // and the destructor comes here again.
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (!m_parts)
                return;
            m_parts->relay.reset(); // before the lookups it asks
            m_parts.reset();
        },
        Qt::BlockingQueuedConnection);
    // The object belongs to the thread, so its deletion is posted there, before quit() ends the
    // loop.
    m_context->deleteLater(); // as the thread ends
    m_context = nullptr;
    m_thread.quit();
    m_thread.wait();
}

// Needs no thread and no running relay. On success `error` is emptied, since the outcome then
// carries no text.
std::optional<QByteArray> relayFingerprint(const QString& stateDirectory, QString& error) {
    const identity::IdentityOutcome identity = loadIdentity(stateDirectory);
    error = identity.error;
    if (!identity.identity)
        return std::nullopt;
    return identity.identity->fingerprint;
}

} // namespace parvane::files
