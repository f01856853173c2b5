/*
 * Runs the uploads and downloads over one relay channel: commands, hash results and relay messages
 * come in, and messages and state reports go out through m_ports. An upload goes from add()
 * through prepared() and offerNext() to offer(); onResume() then puts it in the turns that pump()
 * serves until onDone(). A download goes from downloadOffered() through save() and onData() to
 * complete(). Both kinds live in maps by id, with m_order for their order. While the link is down
 * nothing is sent, and linkUp() and renewed offers bring the two sides together again.
 */
#include "client/transfers/transferengine.h"

#include "client/transfers/transferslog.h"

namespace parvane::transfers {

using namespace channel;
using Fault = TransferInfo::Fault;
using Phase = TransferInfo::Phase;

// An upload lives in two stages: until its SHA-256 is known there is no machine and `early` holds
// the state; after that the machine does.
struct TransferEngine::Upload {
    SourceFile source;
    QByteArrayList recipients;
    Phase early = Phase::Preparing; // until prepared: Preparing, or how it ended
    quint64 hashed = 0;
    quint64 size = 0;
    std::optional<SendingTransfer> machine; // once its SHA-256 is known
    std::unique_ptr<QFile> file;            // open while the relay may ask for bytes
    bool offered = false;                   // the relay has heard of it
    bool stored = false;                    // the relay has all of it
    QByteArray resumedSha256;               // of the file when an earlier run sent it
    Fault fault = Fault::None;

    bool finished() const { return machine ? machine->isFinished() : early != Phase::Preparing; }
    // Takes one of the limited places: the relay has heard of it but does not have all of it.
    bool active() const { return machine && offered && !stored && !finished(); }
    bool queued() const { return machine && !offered && !finished(); }
};

// `file` is set while the machine is Downloading: save() opens it before accept(), and each way
// out of that state resets it.
struct TransferEngine::Download {
    explicit Download(const Offer& offer)
        : machine(offer) {}
    ReceivingTransfer machine;
    std::unique_ptr<PartialDownload> file; // from the user's "Сохранить" until it ends
    QString savedPath;
    Fault fault = Fault::None;
};

TransferEngine::TransferEngine(Ports ports, TransferLimits limits)
    : m_ports(std::move(ports))
    , m_limits(limits) {}

// Defined here because the maps can destroy Upload and Download only where these types are
// complete.
TransferEngine::~TransferEngine() = default;

// ---- The channel ---------------------------------------------------------------------------

void TransferEngine::send(const Message& message) {
    // A message sent while the link is down is lost, so what must arrive is repeated: uploads are
    // offered again by linkUp(), cancels wait in m_cancels, and Done and Decline go out when the
    // relay offers the file again.
    if (m_up)
        m_ports.send(message);
}

void TransferEngine::linkUp() {
    m_up = true;
    for (const QUuid& id : std::exchange(m_cancels, {}))
        send(Cancel{id});
    // The uploads under way are offered again: the relay answers where each goes on.
    for (auto& [id, upload] : m_uploads) {
        if (upload.active())
            offer(id, upload);
    }
    offerNext();
}

void TransferEngine::linkDown() {
    m_up = false;
    // An interrupted upload goes back to Offered and stays active, so it keeps its place under the
    // limit. Downloads are left Downloading until the relay offers them again.
    for (auto& [id, upload] : m_uploads) {
        if (upload.active()) {
            upload.machine->interrupted();
            changed(id, upload);
        }
    }
}

void TransferEngine::received(const Message& message) {
    if (const auto* m = std::get_if<Offer>(&message))
        downloadOffered(*m);
    else if (const auto* m = std::get_if<Data>(&message))
        onData(*m);
    else if (const auto* m = std::get_if<Resume>(&message))
        onResume(*m);
    else if (const auto* m = std::get_if<Done>(&message))
        onDone(*m);
    else if (const auto* m = std::get_if<Notice>(&message))
        onNotice(*m);
    else if (const auto* m = std::get_if<Cancel>(&message))
        onCancel(*m);
    else if (const auto* m = std::get_if<ErrorMessage>(&message))
        onError(*m);
}

// ---- Sending -------------------------------------------------------------------------------

QUuid TransferEngine::add(const SourceFile& file, const QByteArrayList& recipients) {
    const QUuid id = QUuid::createUuid();
    Upload& upload = m_uploads[id];
    upload.source = file;
    upload.recipients = recipients;
    m_order.append({Direction::Sending, id});
    changed(id, upload);
    return id;
}

void TransferEngine::hashing(const FileHasher::Progress& progress) {
    Upload* upload = this->upload(progress.id);
    // Progress that comes late, after the result or a cancel, must not overwrite either.
    if (!upload || upload->machine || upload->finished())
        return;
    upload->hashed = progress.hashed;
    upload->size = progress.size;
    changed(progress.id, *upload);
}

void TransferEngine::prepared(const FileHasher::Result& result) {
    Upload* upload = this->upload(result.id);
    // A second result, or one for an upload cancelled during hashing, changes nothing.
    if (!upload || upload->machine || upload->finished())
        return;
    if (!result.ok) {
        uploadFailed(result.id, *upload, Fault::SourceUnreadable);
        return;
    }
    // An upload from an earlier run may have part of the old contents on the relay; bytes of a
    // changed file must not be added to them.
    if (!upload->resumedSha256.isEmpty() && upload->resumedSha256 != result.sha256) {
        uploadFailed(result.id, *upload, Fault::SourceChanged);
        return;
    }
    upload->size = result.size;
    upload->machine.emplace(Offer{result.id,
                                  upload->recipients,
                                  upload->source.name,
                                  upload->source.folder,
                                  result.size,
                                  result.sha256,
                                  {}});
    changed(result.id, *upload);
    // One the relay has heard of goes on at once; the others wait their turn.
    if (upload->offered && m_up)
        offer(result.id, *upload);
    offerNext();
}

void TransferEngine::resume(const UnfinishedUpload& unfinished) {
    if (m_uploads.contains(unfinished.id))
        return;
    Upload& upload = m_uploads[unfinished.id];
    upload.source = unfinished.source;
    upload.recipients = unfinished.recipients;
    upload.size = unfinished.size;
    upload.resumedSha256 = unfinished.sha256;
    // Counts as offered from the start: it skips the queue, and a cancel or failure before
    // prepared() still reaches the relay.
    upload.offered = true;
    m_order.append({Direction::Sending, unfinished.id});
    changed(unfinished.id, upload);
}

QList<UnfinishedUpload> TransferEngine::unfinishedUploads() const {
    QList<UnfinishedUpload> unfinished;
    for (const auto& [direction, id] : m_order) {
        const auto it = direction == Direction::Sending ? m_uploads.find(id) : m_uploads.end();
        if (it == m_uploads.end())
            continue;
        const Upload& upload = it->second;
        // A stored upload needs nothing more from this computer's file, and one without a machine
        // has no SHA-256 worked out yet.
        if (upload.machine && !upload.stored && !upload.finished())
            unfinished.append({id, upload.source, upload.recipients, upload.machine->offer().size,
                               upload.machine->offer().sha256});
    }
    return unfinished;
}

// Offers the queued files while fewer than the limit are under way.
void TransferEngine::offerNext() {
    if (!m_up)
        return;
    // Counted anew at each call, as uploads end in several places. With a limit of 3 and 2 active,
    // one queued file is offered and the loop stops.
    int active = 0;
    for (const auto& [id, upload] : m_uploads)
        active += upload.active() ? 1 : 0;
    // m_order gives the queue its order, oldest first. A file whose offer() fails takes no place
    // and the next one is tried.
    for (const auto& [direction, id] : m_order) {
        if (active >= m_limits.activeUploads)
            break;
        Upload* upload = direction == Direction::Sending ? this->upload(id) : nullptr;
        if (upload && upload->queued() && offer(id, *upload))
            ++active;
    }
}

// The file must still be the one hashed: it is opened, and its size checked, before the relay
// hears of it.
bool TransferEngine::offer(const QUuid& id, Upload& upload) {
    // A renewed offer after a lost link finds the file still open. The machine must exist by now,
    // since its offer is what is sent.
    if (!upload.file) {
        upload.file = std::make_unique<QFile>(upload.source.path);
        if (!upload.file->open(QIODevice::ReadOnly)) {
            uploadFailed(id, upload, Fault::SourceUnreadable);
            return false;
        }
    }
    if (quint64(upload.file->size()) != upload.machine->offer().size) {
        uploadFailed(id, upload, Fault::SourceChanged);
        return false;
    }
    // Set only after both checks, so a file that fails its first offer causes no Cancel for an id
    // the relay does not know.
    upload.offered = true;
    send(upload.machine->offer());
    changed(id, upload);
    return true;
}

void TransferEngine::onResume(const Resume& resume) {
    Upload* upload = this->upload(resume.id);
    if (!upload || !upload->active())
        return;
    upload->machine->resumeAt(resume.offset, m_ports.now());
    // The id may still be in the turns from before a lost link; a second entry would give this
    // file two chunks per round.
    if (!m_uploadTurns.contains(resume.id))
        m_uploadTurns.append(resume.id);
    changed(resume.id, *upload);
    pump();
}

void TransferEngine::pump() {
    bool failed = false;
    // Each upload sends one chunk and goes to the back, so A and B alternate: A, B, A, B. When the
    // backlog reaches its limit the loop stops and the turns are kept, so pump() has to be called
    // again once the backlog has drained.
    while (m_up && !m_uploadTurns.isEmpty() && m_ports.backlog() < m_limits.backlog) {
        const QUuid id = m_uploadTurns.takeFirst();
        Upload* upload = this->upload(id);
        if (!upload || !upload->machine || !upload->machine->wantsData())
            continue; // it leaves the turns until the relay asks for more
        if (sendChunk(id, *upload))
            m_uploadTurns.append(id);
        else
            failed = true;
    }
    // A failed upload has freed a place; offerNext() waits for the end of the loop, so that it
    // runs once.
    if (failed)
        offerNext();
}

bool TransferEngine::sendChunk(const QUuid& id, Upload& upload) {
    SendingTransfer& machine = *upload.machine;
    // wantsData() was true, so at least one byte is left: a file of 150 bytes with a chunk limit
    // of 64 goes as 64, 64 and 22.
    const quint64 position = machine.position();
    const qint64 want =
        qint64(qMin<quint64>(quint64(m_limits.chunk), machine.offer().size - position));
    if (upload.file->pos() != qint64(position) && !upload.file->seek(qint64(position))) {
        uploadFailed(id, upload, Fault::SourceUnreadable);
        return false;
    }
    const QByteArray bytes = upload.file->read(want);
    // The file had its full size when offered, so a short read means it shrank or could not be
    // read further.
    if (bytes.size() != want) {
        uploadFailed(id, upload, Fault::SourceChanged);
        return false;
    }
    send(Data{id, position, bytes});
    machine.sent(quint64(bytes.size()), m_ports.now());
    changed(id, upload);
    return true;
}

void TransferEngine::onDone(const Done& done) {
    Upload* upload = this->upload(done.id);
    if (!upload || !upload->machine || upload->finished())
        return;
    // This frees its place under the limit even if recipients have yet to answer, which is why
    // offerNext() follows.
    upload->stored = true;
    upload->file.reset();
    upload->machine->stored();
    changed(done.id, *upload);
    offerNext();
}

void TransferEngine::onNotice(const Notice& notice) {
    Upload* upload = this->upload(notice.id);
    if (!upload || !upload->machine)
        return;
    upload->machine->notice(notice);
    changed(notice.id, *upload);
}

void TransferEngine::endUpload(Upload& upload) {
    // The caller must have ended the machine or `early` first, or offerNext() would still count
    // this upload as active.
    upload.file.reset();
    offerNext();
}

// A fault of this computer's: the relay drops what it has of the file.
void TransferEngine::uploadFailed(const QUuid& id, Upload& upload, Fault fault) {
    // Does not call offerNext(), because offer() can fail inside offerNext()'s own loop, and the
    // count there would no longer hold.
    qCWarning(lcTransfers) << "sending" << upload.source.path << "failed:" << int(fault);
    upload.fault = fault;
    // The machine ends as Cancelled, but infoOf() shows Failed because the fault is set.
    if (upload.machine)
        upload.machine->cancel();
    else
        upload.early = Phase::Failed;
    dropOnRelay(id, upload);
    upload.file.reset();
    changed(id, upload);
}

// The relay is told to drop what it has of the file, once the channel is up.
void TransferEngine::dropOnRelay(const QUuid& id, const Upload& upload) {
    // `offered` stays true after the file is stored, so a cancel then also reaches the relay.
    if (!upload.offered)
        return;
    if (m_up)
        send(Cancel{id});
    else
        m_cancels.append(id);
}

// ---- Receiving -----------------------------------------------------------------------------

void TransferEngine::downloadOffered(const Offer& offer) {
    Download* known = download(offer.id);
    if (!known) {
        Download& download = m_downloads.emplace(offer.id, offer).first->second;
        m_order.append({Direction::Receiving, offer.id});
        changed(download);
        m_ports.offered(infoOf(download));
        return;
    }
    ReceivingTransfer& machine = known->machine;
    switch (machine.state()) {
    case ReceivingTransfer::State::Downloading:
        // The channel broke: the download goes on from the bytes on disk.
        if (auto accept = machine.offeredAgain(known->file->offset(), m_ports.now()))
            send(*accept);
        changed(*known);
        if (machine.isComplete())
            complete(*known);
        return;
    case ReceivingTransfer::State::Failed:
        // The offset is not used here: Failed goes back to Offered, and save() finds what is on
        // disk once the user accepts.
        machine.offeredAgain(0, m_ports.now());
        known->fault = Fault::None;
        changed(*known);
        m_ports.offered(infoOf(*known));
        return;
    // The relay did not hear the answer before the channel broke.
    case ReceivingTransfer::State::Done:
        send(Done{offer.id});
        return;
    case ReceivingTransfer::State::Declined:
        send(Decline{offer.id});
        return;
    case ReceivingTransfer::State::Offered: // the user has not answered yet
    case ReceivingTransfer::State::Cancelled:
        return;
    }
}

void TransferEngine::save(const QUuid& id, const QString& folder) {
    Download* download = this->download(id);
    if (!download || download->machine.state() != ReceivingTransfer::State::Offered)
        return;
    download->file = std::make_unique<PartialDownload>(folder, download->machine.offer());
    if (!download->file->open()) {
        qCWarning(lcTransfers) << "cannot write" << download->file->temporaryPath();
        download->file.reset();
        downloadFailed(*download, Fault::DiskFailure, ErrorCode::DiskFailure);
        return;
    }
    if (auto accept = download->machine.accept(download->file->offset(), m_ports.now()))
        send(*accept);
    changed(*download);
    // No Data has to come for an empty file or one whose bytes are all on disk, so it is completed
    // here.
    if (download->machine.isComplete())
        complete(*download);
}

void TransferEngine::onData(const Data& data) {
    Download* download = this->download(data.id);
    // Chunks still on their way after a decline, cancel or failure end here.
    if (!download || !download->file)
        return;
    // The machine checks offset and size before the write, so a chunk that does not follow on
    // never reaches the file or its hash.
    if (!download->machine.received(data, m_ports.now())) {
        download->file.reset(); // failed: what is on disk waits for the next offer
        changed(*download);
        return;
    }
    if (!download->file->write(data.bytes)) {
        downloadFailed(*download, Fault::DiskFailure, ErrorCode::DiskFailure);
        return;
    }
    if (download->machine.isComplete())
        complete(*download);
    else
        changed(*download);
}

// All bytes are in: the file gets its name only when its SHA-256 matches.
void TransferEngine::complete(Download& download) {
    const PartialDownload::Finished finished = download.file->finish();
    switch (finished.outcome) {
    case PartialDownload::Outcome::Saved:
        download.savedPath = finished.path;
        // The file is dropped without discard(), which would now delete the saved file.
        download.file.reset();
        if (auto done = download.machine.checked(true))
            send(*done);
        changed(download);
        return;
    case PartialDownload::Outcome::HashMismatch:
        download.file.reset();
        download.machine.checked(false);
        // Set before the report, or infoOf() would show the mismatch as a relay fault.
        download.fault = Fault::HashMismatch;
        changed(download);
        return;
    case PartialDownload::Outcome::DiskFailure:
        downloadFailed(download, Fault::DiskFailure, ErrorCode::DiskFailure);
        return;
    }
}

// The bytes on disk are kept: the relay offers the file again later and it goes on from them.
void TransferEngine::downloadFailed(Download& download, Fault fault, ErrorCode code) {
    download.fault = fault;
    // Closes the file but does not remove it; a caller that wants the bytes gone calls discard()
    // first.
    download.file.reset();
    download.machine.failed(code);
    changed(download);
}

void TransferEngine::decline(const QUuid& id) {
    Download* download = this->download(id);
    if (!download)
        return;
    if (auto decline = download->machine.decline())
        send(*decline);
    if (download->file)
        download->file->discard();
    download->file.reset();
    changed(*download);
}

void TransferEngine::onCancel(const Cancel& cancel) {
    Download* download = this->download(cancel.id);
    if (!download || download->machine.isFinished())
        return;
    download->machine.cancelled();
    // Cancelled is final, as downloadOffered() does not reopen it, so the kept bytes have no more
    // use.
    if (download->file)
        download->file->discard();
    download->file.reset();
    changed(*download);
}

// ---- Both ----------------------------------------------------------------------------------

void TransferEngine::cancel(Direction direction, const QUuid& id) {
    if (direction == Direction::Receiving) {
        decline(id);
        return;
    }
    Upload* upload = this->upload(id);
    if (!upload || upload->finished())
        return;
    // During hashing there is no machine yet; `early` makes prepared() ignore a result that still
    // comes.
    if (upload->machine)
        upload->machine->cancel();
    else
        upload->early = Phase::Cancelled;
    dropOnRelay(id, *upload);
    changed(id, *upload);
    // Comes last, since the upload must be finished before its place is given to the next one.
    endUpload(*upload);
}

// A transfer's error goes to the upload while the relay takes it, else to the download (both
// have the id when a file goes to this computer's own entry).
void TransferEngine::onError(const ErrorMessage& error) {
    Upload* upload = this->upload(error.id);
    Download* download = this->download(error.id);
    // For a file sent to oneself: while uploading, the error is the upload's; once stored, it goes
    // to the download unless that is finished too.
    const bool toUpload = upload && !upload->finished() &&
                          (upload->active() || !download || download->machine.isFinished());
    if (toUpload && upload->machine) {
        qCWarning(lcTransfers) << "the relay refused" << upload->source.path << ":" << error.text;
        upload->machine->failed(error.code);
        changed(error.id, *upload);
        endUpload(*upload);
    } else if (download && !download->machine.isFinished()) {
        qCWarning(lcTransfers) << "the relay refused the download of"
                               << download->machine.offer().name << ":" << error.text;
        // Its bytes are worth keeping only while the relay still has the file.
        if (error.code != ErrorCode::DiskFailure && download->file)
            download->file->discard();
        // After a discard() the next attempt starts at 0; with the relay's DiskFailure it goes on
        // from the kept bytes.
        downloadFailed(*download, Fault::Relay, error.code);
    }
}

// ---- What the window sees ------------------------------------------------------------------

TransferEngine::Upload* TransferEngine::upload(const QUuid& id) {
    const auto it = m_uploads.find(id);
    return it == m_uploads.end() ? nullptr : &it->second;
}

TransferEngine::Download* TransferEngine::download(const QUuid& id) {
    const auto it = m_downloads.find(id);
    return it == m_downloads.end() ? nullptr : &it->second;
}

namespace {

Phase phaseOf(SendingTransfer::State state) {
    switch (state) {
    case SendingTransfer::State::Offered:
        return Phase::Offered;
    case SendingTransfer::State::Uploading:
        return Phase::Uploading;
    case SendingTransfer::State::Waiting:
        return Phase::Waiting;
    case SendingTransfer::State::Done:
        return Phase::Done;
    case SendingTransfer::State::Declined:
        return Phase::Declined;
    case SendingTransfer::State::Failed:
        return Phase::Failed;
    case SendingTransfer::State::Cancelled:
        return Phase::Cancelled;
    }
    return Phase::Failed;
}

Phase phaseOf(ReceivingTransfer::State state) {
    switch (state) {
    case ReceivingTransfer::State::Offered:
        return Phase::Offered;
    case ReceivingTransfer::State::Downloading:
        return Phase::Downloading;
    case ReceivingTransfer::State::Done:
        return Phase::Done;
    case ReceivingTransfer::State::Declined:
        return Phase::Declined;
    case ReceivingTransfer::State::Failed:
        return Phase::Failed;
    case ReceivingTransfer::State::Cancelled:
        return Phase::Cancelled;
    }
    return Phase::Failed;
}

} // namespace

TransferInfo TransferEngine::infoOf(const QUuid& id, const Upload& upload) const {
    TransferInfo info;
    info.id = id;
    info.direction = Direction::Sending;
    info.name = upload.source.name;
    info.folder = upload.source.folder;
    info.path = upload.source.path;
    info.size = upload.size;
    info.fault = upload.fault;
    // Before there is a machine the progress shown is that of hashing, and the recipients have
    // their initial state.
    if (!upload.machine) {
        info.phase = upload.early;
        info.position = upload.hashed;
        for (const QByteArray& entry : upload.recipients)
            info.recipients.append({entry});
        return info;
    }
    const SendingTransfer& machine = *upload.machine;
    // The machine knows nothing of the queue and says Offered; Queued comes from the engine's own
    // flags.
    info.phase = upload.queued() ? Phase::Queued : phaseOf(machine.state());
    info.position = machine.position();
    info.recipients = machine.recipients();
    if (machine.state() == SendingTransfer::State::Uploading) {
        info.bytesPerSecond = machine.bytesPerSecond();
        info.timeLeft = machine.timeLeft();
    }
    // A local fault wins over the machine, which uploadFailed() has moved to Cancelled.
    if (upload.fault != Fault::None) {
        info.phase = Phase::Failed;
    } else if (machine.failure()) {
        info.fault = Fault::Relay;
        info.relayError = *machine.failure();
    }
    return info;
}

TransferInfo TransferEngine::infoOf(const Download& download) const {
    const ReceivingTransfer& machine = download.machine;
    TransferInfo info;
    info.id = machine.offer().id;
    info.direction = Direction::Receiving;
    info.phase = phaseOf(machine.state());
    info.name = machine.offer().name;
    info.folder = machine.offer().folder;
    info.path = download.savedPath;
    info.size = machine.offer().size;
    info.position = machine.position();
    info.sender = machine.offer().sender;
    if (machine.state() == ReceivingTransfer::State::Downloading) {
        info.bytesPerSecond = machine.bytesPerSecond();
        info.timeLeft = machine.timeLeft();
    }
    info.fault = download.fault;
    // The relay's code is filled in for relay faults; a disk failure or a mismatch keeps its own
    // fault and no code.
    if (machine.failure() && download.fault == Fault::Relay)
        info.relayError = *machine.failure();
    else if (machine.failure() && download.fault == Fault::None) {
        info.fault = Fault::Relay; // the relay's bytes did not fit the offer
        info.relayError = *machine.failure();
    }
    return info;
}

void TransferEngine::changed(const QUuid& id, const Upload& upload) const {
    m_ports.changed(infoOf(id, upload));
}

void TransferEngine::changed(const Download& download) const {
    m_ports.changed(infoOf(download));
}

std::optional<TransferInfo> TransferEngine::info(Direction direction, const QUuid& id) const {
    if (direction == Direction::Sending) {
        const auto it = m_uploads.find(id);
        return it == m_uploads.end() ? std::nullopt : std::optional(infoOf(id, it->second));
    }
    const auto it = m_downloads.find(id);
    return it == m_downloads.end() ? std::nullopt : std::optional(infoOf(it->second));
}

QList<TransferInfo> TransferEngine::transfers() const {
    QList<TransferInfo> all;
    for (const auto& [direction, id] : m_order)
        all.append(*info(direction, id));
    return all;
}

} // namespace parvane::transfers
