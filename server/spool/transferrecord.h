#pragma once
// What the spool keeps of a transfer beside its data, so that an upload goes on and a file still
// reaches its recipients after a restart of the relay. Written as a small CBOR map.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane::spool {

struct SpoolRecipient {
    enum class State { Waiting, Taken, Declined };
    QByteArray entry;
    State state = State::Waiting;
    bool operator==(const SpoolRecipient&) const = default;
};

struct TransferRecord {
    QUuid id;
    QByteArray sender;     // entry
    QByteArray senderHost; // the computer the upload comes from
    QList<SpoolRecipient> recipients;
    QString name;
    QString folder;
    quint64 size = 0;
    QByteArray sha256;
    QDateTime
        since; // the upload's start, then the moment it was stored; the keep time runs from it
    bool stored = false; // complete, checked and flushed to disk
    bool operator==(const TransferRecord&) const = default;
};

QByteArray encodeRecord(const TransferRecord& record);
// None when the bytes are no manifest.
std::optional<TransferRecord> decodeRecord(const QByteArray& bytes);

} // namespace parvane::spool
