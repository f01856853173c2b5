#pragma once
// The client's channel to the relay, for files: connects to the relay's computer on the
// channel's port with TLS, trusts the relay's key as RelayTrust says (the first key met is kept,
// a changed one refused until the user accepts it, an administrator's fingerprint rules),
// says hello with the files capability, and tries again with a growing delay when the relay
// cannot be reached or breaks off. It runs the transfers of TransferEngine over it and reads the
// files to send for their SHA-256 in slices between other work.
//
// A thin adapter: sockets and timers here, the decisions in RelayTrust, ReconnectBackoff and
// TransferEngine. It may live on a thread of its own; its slots are then called queued and its
// signals carry values.

#include "client/transfers/channelstatus.h"
#include "client/transfers/filehasher.h"
#include "client/transfers/reconnectbackoff.h"
#include "client/transfers/relaytrust.h"
#include "client/transfers/transferengine.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <map>

namespace parvane::channel {
class ChannelConnection;
class RelayConnector;
} // namespace parvane::channel

namespace parvane::transfers {

inline constexpr quint16 DefaultChannelPort = 50141;
// The most files one choice or drop sends; a larger folder goes in part (logged).
inline constexpr qsizetype MaxFilesAtOnce = 1000;

struct ChannelSettings {
    QString host; // the relay's computer: the client's server name
    quint16 port = DefaultChannelPort;
    QByteArray name;        // the nickname, for the hello
    QString presetKey;      // the administrator's fingerprint; empty: trust on first use
    QString keptKey;        // the fingerprint kept from the first connection
    QString uploadsJournal; // where the unfinished uploads are kept; empty: nowhere
};

struct ChannelTimings {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds helloTimeout{10000}; // after the handshake, for the relay's hello
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
    std::chrono::milliseconds progressInterval{250}; // the most often a transfer's progress is told
};

class FileChannel : public QObject {
    Q_OBJECT
public:
    explicit FileChannel(ChannelSettings settings, ChannelTimings timings = ChannelTimings(),
                         TransferLimits limits = TransferLimits(), QObject* parent = nullptr);
    ~FileChannel() override;

    ChannelStatus status() const { return m_status; }
    QList<TransferInfo> transfers() const { return m_engine.transfers(); }

public Q_SLOTS:
    // The uploads an earlier run left unfinished go on, and the first attempt is made; nothing
    // happens before.
    void start();
    // The server name or the port changed: connects there at once.
    void setRelay(const QString& host, quint16 port);
    void setName(const QByteArray& name);
    // Files and folders to the recipients' entries.
    void sendFiles(const QStringList& paths, const QByteArrayList& recipients);
    void save(const QUuid& id, const QString& folder);
    void decline(const QUuid& id);
    void cancel(bool receiving, const QUuid& id);
    // The user accepts the changed key he was shown (as "AB:CD:…"); a key the relay no longer
    // shows is not taken.
    void acceptChangedKey(const QString& fingerprint);

Q_SIGNALS:
    void statusChanged(const parvane::transfers::ChannelStatus& status);
    // Each change of a transfer; its progress at most every progressInterval.
    void transferChanged(const parvane::transfers::TransferInfo& info);
    // A file offered to this computer: the user is to be asked.
    void offered(const parvane::transfers::TransferInfo& info);
    // The fingerprint to keep in the settings: met first, or accepted by the user.
    void keyKept(const QString& fingerprint);

private:
    void connectNow();
    void dropConnection();
    bool trust(const QByteArray& fingerprint);
    void connected(channel::ChannelConnection* connection);
    void failed(const QString& reason, const QByteArray& fingerprint,
                QAbstractSocket::SocketError error);
    void received(const channel::Message& message);
    void closed(const QString& reason);
    void fail(ChannelStatus::State state, const QString& detail, bool retry = true);
    void setStatus(ChannelStatus status);
    void hashSome();
    void transferUpdated(const TransferInfo& info);
    void flushProgress();

    ChannelSettings m_settings;
    ChannelTimings m_timings;
    RelayTrust m_trust;
    RelayTrust::Verdict m_verdict = RelayTrust::Verdict::Trusted; // of the last key met
    ReconnectBackoff m_backoff;
    ChannelStatus m_status;
    bool m_started = false;
    bool m_helloed = false; // the relay's hello came on this connection
    QPointer<channel::RelayConnector> m_connector;
    QPointer<channel::ChannelConnection> m_connection;
    // Children, so that they move with the channel to its thread.
    QTimer m_retryTimer{this};
    QTimer m_connectTimer{this};
    QTimer m_helloTimer{this};
    QTimer m_hashTimer{this};
    QTimer m_progressTimer{this};
    FileHasher m_hasher;
    UploadJournal m_journal;
    TransferEngine m_engine;
    // Progress not yet told, and the phase each transfer was last shown in.
    std::map<std::pair<bool, QUuid>, TransferInfo> m_unshown;
    std::map<std::pair<bool, QUuid>, TransferInfo::Phase> m_shownPhase;
};

} // namespace parvane::transfers
