/*
 * Turns a transfer record into a CBOR map with small integer keys, and back. Decoding reads the
 * fields first and judges them at the end: a missing or mistyped value comes out empty, false or
 * -1. CBOR that is no map reads as an empty one and so fails on the null id.
 */
#include "server/spool/transferrecord.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace parvane::spool {

namespace {

// These numbers are the stored format. A key put in the middle would renumber those after it, and
// records already written would be misread; add new ones at the end.
enum Key : qint64 {
    IdKey = 1,
    SenderKey,
    SenderHostKey,
    RecipientsKey,
    NameKey,
    FolderKey,
    SizeKey,
    Sha256Key,
    SinceKey,
    StoredKey,
};

// The number, or -1 when the value is none (toInteger() cannot take a double beyond 63 bits).
qint64 numberOf(const QCborValue& value) {
    return value.isInteger() ? value.toInteger() : -1;
}

} // namespace

QByteArray encodeRecord(const TransferRecord& record) {
    QCborArray recipients;
    for (const SpoolRecipient& recipient : record.recipients)
        recipients.append(QCborArray{recipient.entry, qint64(recipient.state)});
    const QCborMap map{{IdKey, record.id.toRfc4122()},
                       {SenderKey, record.sender},
                       {SenderHostKey, record.senderHost},
                       {RecipientsKey, recipients},
                       {NameKey, record.name},
                       {FolderKey, record.folder},
                       {SizeKey, qint64(record.size)},
                       {Sha256Key, record.sha256},
                       {SinceKey, record.since.toMSecsSinceEpoch()},
                       {StoredKey, record.stored}};
    return map.toCborValue().toCbor();
}

std::optional<TransferRecord> decodeRecord(const QByteArray& bytes) {
    QCborParserError error;
    const QCborMap map = QCborValue::fromCbor(bytes, &error).toMap();
    if (error.error != QCborError::NoError)
        return std::nullopt;
    TransferRecord record;
    record.id = QUuid::fromRfc4122(map.value(IdKey).toByteArray());
    record.sender = map.value(SenderKey).toByteArray();
    record.senderHost = map.value(SenderHostKey).toByteArray();
    for (const QCborValue& value : map.value(RecipientsKey).toArray()) {
        const QCborArray pair = value.toArray();
        // A pair that is too short gives an undefined value here, hence -1, and the whole record
        // is refused.
        const qint64 state = numberOf(pair.at(1));
        // Declined is 2, so a stored 3 is refused; the bound must follow the last state of the
        // enum.
        if (!pair.at(0).isByteArray() || state < 0 ||
            state > qint64(SpoolRecipient::State::Declined))
            return std::nullopt;
        record.recipients.append({pair.at(0).toByteArray(), SpoolRecipient::State(state)});
    }
    record.name = map.value(NameKey).toString();
    record.folder = map.value(FolderKey).toString();
    // A missing size wraps from -1 to a huge number here; the check below reads the signed value
    // again and refuses it.
    record.size = quint64(numberOf(map.value(SizeKey)));
    record.sha256 = map.value(Sha256Key).toByteArray();
    record.since = QDateTime::fromMSecsSinceEpoch(numberOf(map.value(SinceKey)), Qt::UTC);
    record.stored = map.value(StoredKey).toBool();
    // A size of 0 passes, and so do an empty sender, host or folder.
    if (record.id.isNull() || record.recipients.isEmpty() || record.name.isEmpty() ||
        numberOf(map.value(SizeKey)) < 0 || record.sha256.size() != 32 ||
        numberOf(map.value(SinceKey)) < 0)
        return std::nullopt;
    return record;
}

} // namespace parvane::spool
