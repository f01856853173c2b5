/*
 * Takes uploads in pieces, checks and keeps them, and offers them to their recipients, returning
 * the messages to send. An offer starts or resumes a transfer, receive adds its bytes in order,
 * and the last of them leads to finish, which marks the record stored; only then do accept,
 * decline and taken apply. All of them work on m_transfers without a lock, so calls must not
 * overlap. The record is mirrored in the manifest, while the received count and the hash are
 * rebuilt from the data file after a restart. Call load before taking offers: an id not read in
 * yet would start afresh and its data be cut to nothing.
 */
#include "server/spool/spool.h"

#include "server/spool/spoollog.h"

#include <algorithm>

namespace parvane::spool {

using namespace channel;

namespace {

// At most 1 MiB is held in memory while an upload is hashed again, whatever its size.
constexpr qint64 RehashChunk = 1 << 20;

Outgoing error(const QByteArray& host, ErrorCode code, const QString& text, const QUuid& id) {
    return {host, ErrorMessage{code, text, id}};
}

Outgoing diskFailure(const QByteArray& host, const QUuid& id) {
    return error(host, ErrorCode::DiskFailure, QStringLiteral("the relay could not write the file"),
                 id);
}

// Only a waiting recipient may fetch the file or answer for it.
bool waiting(const SpoolRecipient& recipient) {
    return recipient.state == SpoolRecipient::State::Waiting;
}

} // namespace

// Reads nothing from the store yet; load does. Every time kept or compared comes from the clock
// given here.
Spool::Spool(SpoolOptions options, FileStore& store, const SpoolDirectory& directory, Clock now)
    : m_options(options)
    , m_store(store)
    , m_directory(directory)
    , m_now(std::move(now)) {}

void Spool::load() {
    for (const QUuid& id : m_store.manifests()) {
        const std::optional<QByteArray> bytes = m_store.loadManifest(id);
        std::optional<TransferRecord> record = bytes ? decodeRecord(*bytes) : std::nullopt;
        const std::unique_ptr<SpoolFile> data = m_store.readData(id);
        const quint64 onDisk = data ? quint64(data->size()) : 0;
        // Three kinds of damage: a manifest that cannot be read, one whose id differs from its
        // file name, and a stored file of the wrong length. An unfinished upload may have any
        // length, even no data file, since it can go on from what is there.
        if (!record || record->id != id || (record->stored && onDisk != record->size)) {
            qCWarning(spoolLog) << "removing transfer" << id << "whose manifest or data is damaged";
            m_store.remove(id);
            continue;
        }
        // No file or hash is set up here; openUpload does that when the sender returns, so
        // starting up reads no file contents.
        Transfer transfer{std::move(*record)};
        // Bytes beyond the size are cut off when the upload goes on.
        transfer.received = qMin(onDisk, transfer.record.size);
        m_transfers.emplace(id, std::move(transfer));
    }
    const SpoolCounters now = counters();
    qCInfo(spoolLog) << "spool holds" << now.files << "files and" << now.uploading
                     << "unfinished uploads," << now.bytes << "bytes";
}

// The id decides between a new upload and an old one going on. For a known id the host, size and
// hash must match; the name, folder and recipients of the first offer stand, and those of a
// repeated one are ignored.
Outbox Spool::offer(const QByteArray& host, const Offer& offer) {
    const QByteArray sender = m_directory.registeredEntry(host);
    if (sender.isEmpty())
        return {error(host, ErrorCode::NotRegistered,
                      QStringLiteral("this computer has no registered entry"), offer.id)};
    const auto it = m_transfers.find(offer.id);
    if (it == m_transfers.end())
        return start(host, sender, offer);
    const TransferRecord& record = it->second.record;
    if (record.senderHost != host || record.size != offer.size || record.sha256 != offer.sha256)
        return {error(host, ErrorCode::DuplicateTransfer,
                      QStringLiteral("this transfer id names another file"), offer.id)};
    return resume(it);
}

// Checks the limits, then the recipients, and only then writes to the store, so a refusal up to
// that point leaves nothing to undo.
Outbox Spool::start(const QByteArray& host, const QByteArray& sender, const Offer& offer) {
    if (offer.size > m_options.maxFileSize)
        return {error(host, ErrorCode::FileTooLarge,
                      QStringLiteral("a file of %1 bytes is larger than the relay's limit of %2")
                          .arg(offer.size)
                          .arg(m_options.maxFileSize),
                      offer.id)};
    if (std::optional<Outgoing> refusal = refusesSize(host, offer))
        return {*refusal};

    Outbox out;
    TransferRecord record{offer.id,     sender,     host,         {},      offer.name,
                          offer.folder, offer.size, offer.sha256, m_now(), false};
    QByteArrayList hosts;
    for (const QByteArray& entry : offer.recipients) {
        const QByteArray recipientHost = m_directory.hostOf(entry);
        // One entry per computer: the first one listed counts and later ones on the same host are
        // passed over without a notice, because answers are matched by host alone.
        if (hosts.contains(recipientHost))
            continue;
        hosts.append(recipientHost);
        // Recipients whose program has no channel are reported and left out of the record. One
        // that is merely away stays in it and gets the offer from connected later.
        if (m_directory.reach(entry) == Reach::NoChannel)
            out.append({host, Notice{offer.id, NoticeKind::CannotReceive, entry}});
        else
            record.recipients.append({entry});
    }
    if (record.recipients.isEmpty()) {
        out.append(error(host, ErrorCode::NoRecipients,
                         QStringLiteral("no recipient's program can receive files"), offer.id));
        return out;
    }
    Transfer transfer{std::move(record)};
    transfer.hash = std::make_unique<Sha256>();
    // The manifest comes before the data, so that a restart finds the upload. The count is still 0
    // here, so openUpload cuts any data file left under this id to nothing.
    if (!save(transfer) || !openUpload(transfer)) {
        m_store.remove(offer.id);
        out.append(diskFailure(host, offer.id));
        return out;
    }
    qCInfo(spoolLog) << "upload" << offer.id << "of" << offer.size << "bytes from" << host << "for"
                     << transfer.record.recipients.size() << "recipients";
    const auto it = m_transfers.emplace(offer.id, std::move(transfer)).first;
    out.append({host, Resume{offer.id, 0}});
    // No data will follow for an empty file, so it is finished at once; the sender gets Resume at
    // 0 and then the outcome.
    if (offer.size == 0)
        out.append(finish(it));
    return out;
}

// A sender that missed the Done is simply told again. Otherwise the upload goes on from the bytes
// counted.
Outbox Spool::resume(Transfers::iterator it) {
    Transfer& transfer = it->second;
    const TransferRecord& record = transfer.record;
    if (record.stored)
        return {{record.senderHost, Done{record.id}}};
    // Must come before the Resume is formed: openUpload lowers the count when the data file turns
    // out shorter than believed.
    if (!openUpload(transfer))
        return {diskFailure(record.senderHost, record.id)};
    Outbox out{{record.senderHost, Resume{record.id, transfer.received}}};
    // All bytes came before, but the file was not yet checked or flushed.
    if (transfer.received == record.size)
        out.append(finish(it));
    return out;
}

// Quotas count announced sizes, not received bytes, so uploads accepted together cannot outgrow
// them later. The sender's own quota is tested before the relay's room, and gives nullopt when the
// offer fits.
std::optional<Outgoing> Spool::refusesSize(const QByteArray& host, const Offer& offer) {
    quint64 senderUse = 0;
    quint64 reserved = 0;
    quint64 onDisk = 0;
    for (const auto& [id, transfer] : m_transfers) {
        reserved += transfer.record.size;
        onDisk += transfer.received;
        if (transfer.record.senderHost == host)
            senderUse += transfer.record.size;
    }
    if (senderUse + offer.size > m_options.senderQuota)
        return error(host, ErrorCode::SenderQuota,
                     QStringLiteral("the files of this computer would exceed its quota of %1 bytes")
                         .arg(m_options.senderQuota),
                     offer.id);
    // The bytes still to come of the uploads under way are spoken for already.
    const quint64 spokenFor = m_options.freeSpaceMargin + (reserved - onDisk);
    // Received bytes are already missing from the free space, so only the rest is set aside. With
    // a margin of 100, a stored file of 500 and an upload at 400 of 1000, reserved is 1500 and
    // onDisk 900, so 700 is spoken for; 1000 free leaves room for 300. The difference cannot wrap,
    // as received never exceeds the size.
    const quint64 free = m_store.freeBytes();
    const quint64 room = free > spokenFor ? free - spokenFor : 0;
    if (reserved + offer.size > m_options.totalQuota || offer.size > room) {
        qCWarning(spoolLog) << "no room for" << offer.size << "bytes from" << host << "; in use"
                            << reserved << "of" << m_options.totalQuota << "," << free << "free";
        return error(host, ErrorCode::SpoolFull,
                     QStringLiteral("the relay has no room for %1 more bytes").arg(offer.size),
                     offer.id);
    }
    return std::nullopt;
}

// Opens the data file at the bytes counted so far, hashing them again after a restart.
bool Spool::openUpload(Transfer& transfer) {
    // While the file is open, its length, the count and the hash agree; each failed write or flush
    // closes it, to pass through the checks below again.
    if (transfer.file)
        return true;
    std::unique_ptr<SpoolFile> file = m_store.openData(transfer.record.id);
    if (!file)
        return false;
    // The file lost bytes that were counted. The hash covers them too and cannot be wound back, so
    // it is made anew from what is left.
    if (quint64(file->size()) < transfer.received) {
        transfer.received = quint64(file->size());
        transfer.hash.reset();
    }
    // Bytes of a write that failed, or beyond what a restart counted, are cut off.
    if (quint64(file->size()) != transfer.received && !file->resize(qint64(transfer.received)))
        return false;
    // A hash kept from before the file was closed still covers exactly the counted bytes, so only
    // a restart or a shortened file costs this reading. For 2500000 bytes the chunks are at most
    // 1048576, 1048576 and 402848.
    if (!transfer.hash) {
        auto hash = std::make_unique<Sha256>();
        if (!file->seek(0))
            return false;
        for (quint64 hashed = 0; hashed < transfer.received;) {
            const QByteArray chunk =
                file->read(qMin<qint64>(RehashChunk, qint64(transfer.received - hashed)));
            // The file ended or failed before the counted bytes were read; going on would loop
            // forever.
            if (chunk.isEmpty())
                return false;
            hash->addData(chunk);
            hashed += quint64(chunk.size());
        }
        transfer.hash = std::move(hash);
    }
    // Handed over only when everything above worked, so a failure leaves the transfer closed and
    // the next call tries again.
    transfer.file = std::move(file);
    return true;
}

// Adds one piece to an upload. Success is silent until the last byte, when finish gives the
// answer.
Outbox Spool::receive(const QByteArray& host, const Data& data) {
    const auto it = m_transfers.find(data.id);
    if (it == m_transfers.end() || it->second.record.senderHost != host)
        return {error(host, ErrorCode::UnknownTransfer, QStringLiteral("no such upload"), data.id)};
    Transfer& transfer = it->second;
    // Pieces must join exactly: at 4096 received, one at 0 or at 8192 is refused, and the text
    // names the right offset. The upload itself stays as it was.
    if (transfer.record.stored || data.offset != transfer.received)
        return {error(host, ErrorCode::WrongOffset,
                      QStringLiteral("the upload goes on at %1").arg(transfer.received), data.id)};
    // Subtracting keeps the test from overflowing. With 900 of 1000 received, 101 more bytes end
    // the whole transfer, not just this piece.
    if (quint64(data.bytes.size()) > transfer.record.size - transfer.received)
        return drop(it, ErrorCode::SizeMismatch,
                    QStringLiteral("more bytes than the %1 announced").arg(transfer.record.size));
    if (!openUpload(transfer))
        return {diskFailure(host, data.id)};
    if (!transfer.file->append(data.bytes)) {
        qCWarning(spoolLog) << "writing upload" << data.id << "failed at" << transfer.received;
        transfer.file.reset(); // the next attempt cuts the file back to what was counted
        return {diskFailure(host, data.id)};
    }
    // Hashed and counted only after the write succeeded, so that both leave out a failed piece and
    // it can be sent again.
    transfer.hash->addData(data.bytes);
    transfer.received += quint64(data.bytes.size());
    if (transfer.received == transfer.record.size)
        return finish(it);
    return {};
}

// The last byte is in: check, flush, keep, and only then tell.
Outbox Spool::finish(Transfers::iterator it) {
    Transfer& transfer = it->second;
    TransferRecord& record = transfer.record;
    // Bytes that do not match cannot be mended by going on, so the transfer is removed and must be
    // offered anew.
    if (transfer.hash->result() != record.sha256)
        return drop(it, ErrorCode::HashMismatch,
                    QStringLiteral("the file's SHA-256 differs from the one announced"));
    // The data must be on disk before a manifest calls it stored, or a crash could leave a stored
    // record without its bytes. On failure the transfer stays unfinished, and the next offer of
    // its id comes back here.
    if (!transfer.file->sync()) {
        qCWarning(spoolLog) << "flushing upload" << record.id << "failed";
        transfer.file.reset();
        return {diskFailure(record.senderHost, record.id)};
    }
    record.stored = true;
    // The keeping time starts again now, so a slow upload does not shorten the time recipients
    // have.
    record.since = m_now();
    if (!save(transfer)) {
        // Memory must agree with the manifest, which still says unfinished; a repeated offer then
        // tries to finish again instead of answering Done.
        record.stored = false;
        return {diskFailure(record.senderHost, record.id)};
    }
    // The upload's handle and hash are done with; each accept opens the data file for itself.
    transfer.file.reset();
    transfer.hash.reset();
    qCInfo(spoolLog) << "stored" << record.id << "," << record.size << "bytes";
    Outbox out{{record.senderHost, Done{record.id}}};
    for (const SpoolRecipient& recipient : record.recipients) {
        // Recipients on the channel get the offer now. For the others the sender learns that the
        // file waits, and connected offers it when they appear.
        if (m_directory.reach(recipient.entry) == Reach::OnChannel)
            out.append({m_directory.hostOf(recipient.entry), offerOf(record)});
        else
            out.append(
                {record.senderHost, Notice{record.id, NoticeKind::Waiting, recipient.entry}});
    }
    return out;
}

Outbox Spool::drop(Transfers::iterator it, ErrorCode code, const QString& text) {
    const TransferRecord& record = it->second.record;
    qCWarning(spoolLog) << "dropping upload" << record.id << "from" << record.senderHost << ":"
                        << text;
    // The message is formed before the erase, which destroys the record it takes its host and id
    // from.
    Outbox out{error(record.senderHost, code, text, record.id)};
    it->second.file.reset();
    m_store.remove(record.id);
    m_transfers.erase(it);
    return out;
}

// Works for unfinished and stored transfers alike, but only for the host that sent them; others
// get the same answer as for an unknown id.
Outbox Spool::cancel(const QByteArray& host, const QUuid& id) {
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end() || it->second.record.senderHost != host)
        return {error(host, ErrorCode::UnknownTransfer, QStringLiteral("no such upload"), id)};
    Outbox out;
    const TransferRecord& record = it->second.record;
    // Recipients hear of a file only once it is stored, so before that there is no offer to
    // withdraw. Those who took or declined it are not told.
    if (record.stored) {
        for (const SpoolRecipient& recipient : record.recipients) {
            if (waiting(recipient))
                out.append({m_directory.hostOf(recipient.entry), Cancel{id}});
        }
    }
    qCInfo(spoolLog) << "transfer" << id << "cancelled by its sender";
    it->second.file.reset();
    m_store.remove(id);
    m_transfers.erase(it);
    return out;
}

// Closes the files but keeps the counts and hashes, so a returning sender goes on without the data
// being read again.
void Spool::disconnected(const QByteArray& host) {
    for (auto& [id, transfer] : m_transfers) {
        if (transfer.record.senderHost == host)
            transfer.file.reset();
    }
}

// Brings a computer that has just joined the channel up to date with the stored files it has
// neither taken nor declined.
Outbox Spool::connected(const QByteArray& host) {
    Outbox out;
    for (auto& [id, transfer] : m_transfers) {
        const SpoolRecipient* recipient = recipientOn(transfer, host);
        if (transfer.record.stored && recipient && waiting(*recipient))
            out.append({host, offerOf(transfer.record)});
    }
    return out;
}

// Hands out a reader placed at the wanted offset, together with the full size. The recipient goes
// on waiting until taken or decline is called, so a broken download can be accepted again from
// where it stopped.
Download Spool::accept(const QByteArray& host, const Accept& accept) {
    const auto it = m_transfers.find(accept.id);
    if (it == m_transfers.end() || !it->second.record.stored)
        return {
            {error(host, ErrorCode::UnknownTransfer, QStringLiteral("no such file"), accept.id)}};
    Transfer& transfer = it->second;
    const SpoolRecipient* recipient = recipientOn(transfer, host);
    if (!recipient || !waiting(*recipient))
        return {{error(host, ErrorCode::NotRecipient,
                       QStringLiteral("this file is not meant for this computer"), accept.id)}};
    // An offset equal to the size is allowed: at 500 of 500 the reader stands at the end and has
    // nothing more to give.
    if (accept.offset > transfer.record.size)
        return {{error(host, ErrorCode::WrongOffset,
                       QStringLiteral("the file has only %1 bytes").arg(transfer.record.size),
                       accept.id)}};
    std::unique_ptr<SpoolFile> file = m_store.readData(accept.id);
    if (!file || !file->seek(qint64(accept.offset)))
        return {{error(host, ErrorCode::DiskFailure,
                       QStringLiteral("the relay could not read the file"), accept.id)}};
    return {{}, std::move(file), transfer.record.size};
}

Outbox Spool::decline(const QByteArray& host, const QUuid& id) {
    return settle(host, id, SpoolRecipient::State::Declined);
}

Outbox Spool::taken(const QByteArray& host, const QUuid& id) {
    return settle(host, id, SpoolRecipient::State::Taken);
}

// Shared by both answers. Each recipient answers once; a second answer finds him no longer waiting
// and is refused.
Outbox Spool::settle(const QByteArray& host, const QUuid& id, SpoolRecipient::State state) {
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end() || !it->second.record.stored)
        return {error(host, ErrorCode::UnknownTransfer, QStringLiteral("no such file"), id)};
    Transfer& transfer = it->second;
    SpoolRecipient* recipient = recipientOn(transfer, host);
    if (!recipient || !waiting(*recipient))
        return {error(host, ErrorCode::NotRecipient,
                      QStringLiteral("this file is not meant for this computer"), id)};
    recipient->state = state;
    const NoticeKind kind =
        state == SpoolRecipient::State::Taken ? NoticeKind::Delivered : NoticeKind::Declined;
    // Formed before the transfer may be erased below, since the recipient lives inside it.
    Outbox out{{transfer.record.senderHost, Notice{id, kind, recipient->entry}}};
    // The last answer makes the file needless, so it goes at once instead of staying until its
    // time runs out.
    if (std::none_of(transfer.record.recipients.begin(), transfer.record.recipients.end(),
                     waiting)) {
        qCInfo(spoolLog) << "transfer" << id << "settled for every recipient; removed";
        m_store.remove(id);
        m_transfers.erase(it);
    } else if (!save(transfer)) {
        // The worst outcome: after a restart the file is offered to him once more.
        qCWarning(spoolLog) << "could not record a recipient's answer for" << id;
    }
    return out;
}

// Removes whatever has outlived its keeping time, counted from the offer for an unfinished upload,
// even one still under way, and from the storing for a finished one.
Outbox Spool::sweep() {
    Outbox out;
    const QDateTime now = m_now();
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        const TransferRecord& record = it->second.record;
        // Reaching the limit is enough: with 3600 seconds to keep, a file stored at 12:00:00 goes
        // in a sweep at 13:00:00 but not at 12:59:59.
        if (record.since.addSecs(m_options.keepTime.count()) > now) {
            ++it;
            continue;
        }
        for (const SpoolRecipient& recipient : record.recipients) {
            if (!waiting(recipient))
                continue;
            out.append(
                {record.senderHost, Notice{record.id, NoticeKind::Expired, recipient.entry}});
            // An unfinished upload was never offered to its recipients, so only the sender hears
            // of its end.
            if (record.stored)
                out.append({m_directory.hostOf(recipient.entry), Cancel{record.id}});
        }
        qCInfo(spoolLog) << "transfer" << record.id << "expired; removed";
        it->second.file.reset();
        m_store.remove(record.id);
        // Erasing gives the next element; the record is gone from here on, so all messages and the
        // log line come before.
        it = m_transfers.erase(it);
    }
    return out;
}

// Bytes are those received so far, not the announced sizes the quotas go by.
SpoolCounters Spool::counters() const {
    SpoolCounters counters;
    for (const auto& [id, transfer] : m_transfers) {
        ++(transfer.record.stored ? counters.files : counters.uploading);
        counters.bytes += transfer.received;
    }
    return counters;
}

// Changes nothing in memory on failure; the caller decides: start gives the transfer up, finish
// takes its mark back, settle carries on.
bool Spool::save(const Transfer& transfer) {
    if (m_store.saveManifest(transfer.record.id, encodeRecord(transfer.record)))
        return true;
    qCWarning(spoolLog) << "could not write the manifest of" << transfer.record.id;
    return false;
}

// Hosts are compared byte for byte, so callers must pass them in the form hostOf returns. At most
// one recipient can match in a record made by start.
SpoolRecipient* Spool::recipientOn(Transfer& transfer, const QByteArray& host) {
    for (SpoolRecipient& recipient : transfer.record.recipients) {
        if (m_directory.hostOf(recipient.entry) == host)
            return &recipient;
    }
    return nullptr;
}

// Names all recipients in the record, also those who have already answered, and adds the sender's
// entry as it was when the upload began.
Offer Spool::offerOf(const TransferRecord& record) const {
    QByteArrayList recipients;
    for (const SpoolRecipient& recipient : record.recipients)
        recipients.append(recipient.entry);
    return Offer{record.id,   recipients,    record.name,  record.folder,
                 record.size, record.sha256, record.sender};
}

} // namespace parvane::spool
