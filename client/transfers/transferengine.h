#pragma once
// The client's transfers over its channel to the relay, without sockets: the files it sends,
// read in chunks and streamed while the channel takes them, and the files offered to it, written
// to their temporary files and checked. What the relay says comes in through received(); what
// it is to hear goes out through the ports. A channel that breaks and comes back goes on where it
// stopped: an upload from the relay's Resume, a download from the bytes already on disk.

#include "client/transfers/filehasher.h"
#include "client/transfers/partialdownload.h"
#include "client/transfers/receivingtransfer.h"
#include "client/transfers/sendingtransfer.h"
#include "client/transfers/sourcefiles.h"
#include "client/transfers/transferinfo.h"
#include "client/transfers/uploadjournal.h"

#include <QByteArrayList>
#include <QFile>
#include <functional>
#include <map>
#include <memory>

namespace parvane::transfers {

struct TransferLimits {
    qint64 chunk = 64 * 1024;
    qint64 backlog = 512 * 1024; // the next chunk waits while more than this is unsent
    int activeUploads = 3;       // offered and not yet stored; the others are queued
};

class TransferEngine {
public:
    using Clock = TransferRate::Clock;
    using Direction = TransferInfo::Direction;

    struct Ports {
        std::function<void(const channel::Message&)> send; // to the relay
        std::function<qint64()> backlog;                   // bytes sent and not yet gone
        std::function<void(const TransferInfo&)> changed;  // after every change of a transfer
        std::function<void(const TransferInfo&)> offered;  // a file offered: ask the user
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
    };
    explicit TransferEngine(Ports ports, TransferLimits limits = TransferLimits());
    ~TransferEngine();

    // The channel: up once the relay said hello, down when it broke.
    void linkUp();
    void linkDown();
    bool isLinkUp() const { return m_up; }
    void received(const channel::Message& message);
    // Sends chunks of the uploads under way, in turn, while the channel takes them.
    void pump();

    // A file to send, shown at once while it is read for its SHA-256.
    QUuid add(const SourceFile& file, const QByteArrayList& recipients);
    void hashing(const FileHasher::Progress& progress);
    void prepared(const FileHasher::Result& result);
    // An upload of an earlier run, to be read again for its hash: it goes on where the relay
    // stopped when the file is unchanged, else the relay drops what it has of it.
    void resume(const UnfinishedUpload& upload);
    // The uploads the relay has not stored yet, for the journal.
    QList<UnfinishedUpload> unfinishedUploads() const;

    // The user's answers to a file offered: saved into `folder`, or declined.
    void save(const QUuid& id, const QString& folder);
    void decline(const QUuid& id);
    // The user stops a transfer; a file offered is declined.
    void cancel(Direction direction, const QUuid& id);

    std::optional<TransferInfo> info(Direction direction, const QUuid& id) const;
    // Every transfer of this run, in the order they began.
    QList<TransferInfo> transfers() const;

private:
    struct Upload;
    struct Download;

    void send(const channel::Message& message);
    void offerNext();
    bool offer(const QUuid& id, Upload& upload);
    bool sendChunk(const QUuid& id, Upload& upload);
    void endUpload(Upload& upload);
    void uploadFailed(const QUuid& id, Upload& upload, TransferInfo::Fault fault);
    void dropOnRelay(const QUuid& id, const Upload& upload);
    void complete(Download& download);
    void downloadOffered(const channel::Offer& offer);
    void downloadFailed(Download& download, TransferInfo::Fault fault, channel::ErrorCode code);

    void onResume(const channel::Resume& resume);
    void onData(const channel::Data& data);
    void onDone(const channel::Done& done);
    void onNotice(const channel::Notice& notice);
    void onCancel(const channel::Cancel& cancel);
    void onError(const channel::ErrorMessage& error);

    Upload* upload(const QUuid& id);
    Download* download(const QUuid& id);
    TransferInfo infoOf(const QUuid& id, const Upload& upload) const;
    TransferInfo infoOf(const Download& download) const;
    void changed(const QUuid& id, const Upload& upload) const;
    void changed(const Download& download) const;

    Ports m_ports;
    TransferLimits m_limits;
    bool m_up = false;
    std::map<QUuid, Upload> m_uploads;
    std::map<QUuid, Download> m_downloads;
    QList<std::pair<Direction, QUuid>> m_order;
    QList<QUuid> m_uploadTurns; // the uploads in the order they get chunks
    QList<QUuid> m_cancels;     // to tell the relay once the channel is back
};

} // namespace parvane::transfers
