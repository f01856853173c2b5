/*
 * Stands between the window and a FileChannel that may live on a thread of its own. The first
 * server name from the session creates and starts the channel; later names only point it at
 * another relay. Requests cross over through onChannel() as copied values, and the channel's
 * signals come back to this object's thread. There the last status and the list of transfers are
 * kept, so they can be read without touching the channel.
 */
#include "client/core/fileservice.h"

#include "client/core/clientlog.h"
#include "client/core/clientsession.h"
#include "protocol/wiretext.h"

#include <QStandardPaths>

namespace parvane {

using transfers::ChannelStatus;
using transfers::FileChannel;
using transfers::TransferInfo;

FileService::FileService(ClientSession& session, FileServiceOptions options, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_options(std::move(options))
    , m_downloads(m_options.downloads.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                      : m_options.downloads) {
    // Registered so that these types can travel in queued signals between the threads.
    qRegisterMetaType<ChannelStatus>();
    qRegisterMetaType<TransferInfo>();
    connect(&session, &ClientSession::serverNameChanged, this, &FileService::serverNameChanged);
    connect(&session, &ClientSession::nicknameChanged, this, [this](const QByteArray& name) {
        // The name set at start-up comes before the channel exists and is dropped here; the
        // channel then gets it from userName() when it is created.
        onChannel([name](FileChannel& c) { c.setName(name); });
    });
}

FileService::~FileService() {
    if (m_options.ownThread) {
        // The thread's finished signal deletes the channel on its own thread, so wait() has to
        // come before m_thread goes. Both calls do nothing if the thread never started.
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_channel;
    }
}

template <typename F> void FileService::onChannel(F&& call) {
    // Runs at once when the channel shares the caller's thread, otherwise queued on the channel's
    // thread. The callable is copied and may run after the caller has returned, so it must capture
    // by value. Without a channel the call is dropped.
    if (m_channel)
        QMetaObject::invokeMethod(m_channel, [channel = m_channel, call] { call(*channel); });
}

// The channel starts with the first server name, read from the settings as the session starts.
void FileService::serverNameChanged(const QByteArray& serverName) {
    const QString host = textFrom1251(serverName);
    if (m_channel) {
        // A port in the options wins and 0 means none: 0 with 4100 in the settings gives 4100,
        // 4200 in the options gives 4200.
        const quint16 port = m_options.channelPort ? m_options.channelPort : m_settings.channelPort;
        onChannel([host, port](FileChannel& c) { c.setRelay(host, port); });
        return;
    }
    const SettingsStore store(m_session.settingsPath());
    m_settings = readFileSettings(store, m_options.presets);
    const quint16 port = m_options.channelPort ? m_options.channelPort : m_settings.channelPort;
    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_channel = new FileChannel({host, port, m_session.userName(), m_settings.presetRelayKey,
                                 m_settings.relayKey, m_options.uploadsJournal},
                                m_options.timings);
    connect(m_channel, &FileChannel::statusChanged, this, [this](const ChannelStatus& status) {
        m_status = status;
        Q_EMIT statusChanged(status);
    });
    connect(m_channel, &FileChannel::transferChanged, this, &FileService::updated);
    connect(m_channel, &FileChannel::offered, this, &FileService::offered);
    connect(m_channel, &FileChannel::keyKept, this, &FileService::keep);
    if (m_options.ownThread) {
        m_channel->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_channel, &QObject::deleteLater);
        m_thread.setObjectName(QStringLiteral("files"));
        m_thread.start();
    }
    // Comes after the connections, so that the first status is not missed.
    onChannel([](FileChannel& c) { c.start(); });
}

void FileService::keep(const QString& fingerprint) {
    // Kept in memory even if the write below fails; the failure is only logged, and the next start
    // will not find the key in the file.
    m_settings.relayKey = fingerprint;
    SettingsStore store(m_session.settingsPath());
    if (!keepRelayKey(store, fingerprint))
        qCWarning(lcClientCore, "cannot keep the relay's key in %s (%s)",
                  qUtf8Printable(store.path()), qUtf8Printable(store.errorString()));
}

void FileService::updated(const TransferInfo& info) {
    const auto same = [&](const TransferInfo& t) {
        // The direction belongs to the key: one id can stand in the list twice, as sent and as
        // received.
        return t.id == info.id && t.direction == info.direction;
    };
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), same);
    if (it == m_transfers.end())
        m_transfers.append(info);
    else
        *it = info;
    // Emitted after the list is updated, so that a slot calling transfer() sees the new state.
    Q_EMIT transferChanged(info);
}

std::optional<TransferInfo> FileService::transfer(bool receiving, const QUuid& id) const {
    for (const TransferInfo& t : m_transfers) {
        if (t.id == id && (t.direction == TransferInfo::Direction::Receiving) == receiving)
            return t;
    }
    return std::nullopt;
}

void FileService::sendFiles(const QStringList& paths, const QByteArrayList& recipients) {
    onChannel([paths, recipients](FileChannel& c) { c.sendFiles(paths, recipients); });
}

void FileService::save(const QUuid& id, const QString& folder) {
    // The default folder is filled in here, so the channel gets the final one.
    const QString into = folder.isEmpty() ? m_downloads : folder;
    onChannel([id, into](FileChannel& c) { c.save(id, into); });
}

void FileService::decline(const QUuid& id) {
    onChannel([id](FileChannel& c) { c.decline(id); });
}

void FileService::cancel(bool receiving, const QUuid& id) {
    onChannel([receiving, id](FileChannel& c) { c.cancel(receiving, id); });
}

void FileService::acceptChangedKey() {
    // Names the key from the last status received here, the one the window could show, even if the
    // channel has moved on by the time the call runs.
    const QString fingerprint = m_status.offeredFingerprint;
    onChannel([fingerprint](FileChannel& c) { c.acceptChangedKey(fingerprint); });
}

} // namespace parvane
