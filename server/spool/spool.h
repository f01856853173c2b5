#pragma once
// The relay's spool: files on their way from a sender to their recipients. An upload is written
// to the file store as it arrives, hashed on the way, checked against the sender's SHA-256 and
// flushed to disk before anyone hears of it; one copy serves every recipient. A broken upload
// goes on where it stopped, also after a restart. A file goes once every recipient has taken or
// declined it, or when its keep time is up.
//
// Plain logic: it is told what arrived from which computer and answers with the messages to send
// to which computer; the time comes from outside. The channel's adapter streams downloads through
// the reader that `accept` hands out.

#include "net/channel/messages.h"
#include "platform/sha256/sha256.h"
#include "server/spool/filestore.h"
#include "server/spool/spooldirectory.h"
#include "server/spool/spooloptions.h"
#include "server/spool/transferrecord.h"

#include <QDateTime>
#include <functional>
#include <map>
#include <memory>

namespace parvane::spool {

// A message for the computer `host`.
struct Outgoing {
    QByteArray host;
    channel::Message message;
    bool operator==(const Outgoing&) const = default;
};
using Outbox = QList<Outgoing>;

struct SpoolCounters {
    int files = 0;     // stored, waiting for recipients
    int uploading = 0; // uploads begun and not yet complete
    quint64 bytes = 0; // held on disk
    bool operator==(const SpoolCounters&) const = default;
};

// A stored file handed to one recipient, read from where his download is to go on.
struct Download {
    Outbox refusal;                            // the error to send when there is no file
    std::unique_ptr<SpoolFile> file = nullptr; // at the offset asked for
    quint64 size = 0;
};

class Spool {
public:
    using Clock = std::function<QDateTime()>;

    Spool(SpoolOptions options, FileStore& store, const SpoolDirectory& directory, Clock now);

    // Takes up the transfers kept in the store, after a start.
    void load();

    // From the sender's computer.
    Outbox offer(const QByteArray& host, const channel::Offer& offer);
    Outbox receive(const QByteArray& host, const channel::Data& data);
    Outbox cancel(const QByteArray& host, const QUuid& id);
    // The computer left the channel: its uploads wait for it with their files closed.
    void disconnected(const QByteArray& host);

    // From a recipient's computer.
    // The offers waiting for the computer, when it comes onto the channel.
    Outbox connected(const QByteArray& host);
    Download accept(const QByteArray& host, const channel::Accept& accept);
    Outbox decline(const QByteArray& host, const QUuid& id);
    Outbox taken(const QByteArray& host, const QUuid& id);

    // Ends what has outlived its keep time; run now and then.
    Outbox sweep();

    SpoolCounters counters() const;

private:
    struct Transfer {
        TransferRecord record;
        quint64 received = 0;
        std::unique_ptr<SpoolFile> file = nullptr; // open while the upload goes on
        std::unique_ptr<Sha256> hash = nullptr;    // of the bytes received; none after a restart
    };
    using Transfers = std::map<QUuid, Transfer>;

    Outbox start(const QByteArray& host, const QByteArray& sender, const channel::Offer& offer);
    Outbox resume(Transfers::iterator it);
    Outbox finish(Transfers::iterator it);
    Outbox drop(Transfers::iterator it, channel::ErrorCode code, const QString& text);
    // The quota or the spool's room refuses the offer.
    std::optional<Outgoing> refusesSize(const QByteArray& host, const channel::Offer& offer);
    bool openUpload(Transfer& transfer);
    bool save(const Transfer& transfer);
    // The recipient of the transfer on the computer, or none.
    SpoolRecipient* recipientOn(Transfer& transfer, const QByteArray& host);
    Outbox settle(const QByteArray& host, const QUuid& id, SpoolRecipient::State state);
    channel::Offer offerOf(const TransferRecord& record) const;

    SpoolOptions m_options;
    FileStore& m_store;
    const SpoolDirectory& m_directory;
    Clock m_now;
    Transfers m_transfers;
};

} // namespace parvane::spool
