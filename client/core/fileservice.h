#pragma once
// Files through the relay for the client's windows: keeps the channel to the relay (FileChannel)
// on a thread of its own, so that TLS, disk and hashing never hold up the window, and gives the
// window what it shows: the channel's state and every transfer of this run, as values. It
// follows the session's server name and nickname, and keeps the relay's key in the settings.

#include "client/core/filesettings.h"
#include "client/transfers/channelstatus.h"
#include "client/transfers/filechannel.h"
#include "client/transfers/transferinfo.h"

#include <QObject>
#include <QThread>
#include <optional>

namespace parvane {

class ClientSession;

struct FileServiceOptions {
    QString downloads;       // where received files go; empty: the user's Downloads folder
    QStringList presets;     // the administrator's settings files, for a preset relay key
    QString uploadsJournal;  // where unfinished uploads are kept across runs; empty: nowhere
    quint16 channelPort = 0; // overrides the setting when not 0
    bool ownThread = true;   // false: the channel runs on the caller's thread (tests)
    transfers::ChannelTimings timings;
};

class FileService : public QObject {
    Q_OBJECT
public:
    // The session must outlive the service; the channel starts with the session's start.
    FileService(ClientSession& session, FileServiceOptions options, QObject* parent = nullptr);
    ~FileService() override;

    const transfers::ChannelStatus& status() const { return m_status; }
    // Every transfer of this run, in the order they began.
    const QList<transfers::TransferInfo>& transfers() const { return m_transfers; }
    std::optional<transfers::TransferInfo> transfer(bool receiving, const QUuid& id) const;
    // Whether the user is to be asked where a received file goes.
    bool askWhere() const { return m_settings.askWhere; }
    QString downloadsFolder() const { return m_downloads; }

public Q_SLOTS:
    void sendFiles(const QStringList& paths, const QByteArrayList& recipients);
    // Saves the offered file into `folder`, or the downloads folder when empty.
    void save(const QUuid& id, const QString& folder = {});
    void decline(const QUuid& id);
    void cancel(bool receiving, const QUuid& id);
    // The user accepts the relay's changed key that status() shows.
    void acceptChangedKey();

Q_SIGNALS:
    void statusChanged(const parvane::transfers::ChannelStatus& status);
    void transferChanged(const parvane::transfers::TransferInfo& info);
    // A file offered to this computer: the user is to be asked.
    void offered(const parvane::transfers::TransferInfo& info);

private:
    void serverNameChanged(const QByteArray& serverName);
    void keep(const QString& fingerprint);
    void updated(const transfers::TransferInfo& info);
    // Runs on the channel's thread.
    template <typename F> void onChannel(F&& call);

    ClientSession& m_session;
    FileServiceOptions m_options;
    FileSettings m_settings;
    QString m_downloads;
    QThread m_thread;
    transfers::FileChannel* m_channel = nullptr; // lives on m_thread, deleted there
    bool m_started = false;
    transfers::ChannelStatus m_status;
    QList<transfers::TransferInfo> m_transfers;
};

} // namespace parvane
