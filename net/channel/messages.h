#pragma once
// The messages that travel in the channel's frames, one per frame, and their encoding. Control
// messages are CBOR maps with small integer keys (Qt's CBOR): a reader takes the keys it knows
// and skips the others, so later versions can add fields. A data chunk is laid out by hand,
// transfer id, offset, bytes, so that the file's bytes are copied as little as possible.
// Entries are the line protocol's Windows-1251 bytes, unchanged; file names and texts are
// Unicode, since a file's name is not limited to what Windows-1251 can write.
//
// Frame types not listed here (statuses and messages, later) reach the reader as UnknownMessage;
// a program ignores them and announces what it understands in its hello's capabilities.

#include "net/channel/frame.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace parvane::channel {

inline constexpr quint32 ProtocolVersion = 1;
// The relay's port for the channel unless it is told another.
inline constexpr quint16 ChannelPort = 50141;
inline constexpr qsizetype Sha256Size = 32;

enum class MessageType : quint8 {
    Hello = 1,
    Offer = 2,
    Data = 3,
    Resume = 4,
    Accept = 5,
    Decline = 6,
    Cancel = 7,
    Done = 8,
    Error = 9,
    Notice = 10,
};

enum class Role : quint8 { Client = 1, Relay = 2 };

// What a program can do on the channel beyond the hello.
enum class Capability : quint32 { Files = 1 };

// The first message each side sends. A client names itself by its nickname, as in line 1 of a
// request; the relay answers with the entry it formed for that client.
struct Hello {
    quint32 version = ProtocolVersion;
    Role role = Role::Client;
    QByteArray name;
    QList<quint32> capabilities;
    bool can(Capability capability) const { return capabilities.contains(quint32(capability)); }
    bool operator==(const Hello&) const = default;
};

// A file offered: by its sender to the relay (the upload's start, and again to resume it), and by
// the relay to each recipient, with the sender's entry as the relay knows it.
struct Offer {
    QUuid id;
    QByteArrayList recipients; // entries
    QString name;
    QString
        folder; // the path relative to the folder sent, with "/" between parts; empty for a file
    quint64 size = 0;
    QByteArray sha256;
    QByteArray sender; // entry; set by the relay only
    bool operator==(const Offer&) const = default;
};

struct Data {
    QUuid id;
    quint64 offset = 0;
    QByteArray bytes;
    bool operator==(const Data&) const = default;
};

// Where to go on: the relay tells an uploader the bytes it has.
struct Resume {
    QUuid id;
    quint64 offset = 0;
    bool operator==(const Resume&) const = default;
};

// A recipient takes the file, from `offset` on when a download broke off.
struct Accept {
    QUuid id;
    quint64 offset = 0;
    bool operator==(const Accept&) const = default;
};

struct Decline {
    QUuid id;
    bool operator==(const Decline&) const = default;
};

struct Cancel {
    QUuid id;
    bool operator==(const Cancel&) const = default;
};

// The relay to an uploader: the file is stored, checked and flushed. A recipient to the relay:
// the file is received and checked.
struct Done {
    QUuid id;
    bool operator==(const Done&) const = default;
};

enum class ErrorCode : quint32 {
    Malformed = 1,          // a message that could not be read; the channel ends
    FrameTooLarge = 2,      // the channel ends
    UnsupportedVersion = 3, // the channel ends
    NotRegistered = 10,     // an upload from a computer without a registered entry
    NotRecipient = 11,      // a file asked for by a computer it is not meant for
    UnknownTransfer = 12,
    DuplicateTransfer = 13, // an id another computer already uses
    FileTooLarge = 20,
    SenderQuota = 21,
    SpoolFull = 22,
    DiskFailure = 23,
    SizeMismatch = 24,
    HashMismatch = 25,
    WrongOffset = 26,
    NoRecipients = 27,
};

// A transfer's error when `id` is set, else the channel's, which then ends.
struct ErrorMessage {
    ErrorCode code = ErrorCode::Malformed;
    QString text;
    QUuid id;
    bool operator==(const ErrorMessage&) const = default;
};

// The relay to a sender: what became of the file for one recipient.
enum class NoticeKind : quint32 {
    CannotReceive = 1, // that colleague's program cannot receive files; nothing is kept for him
    Waiting = 2,       // stored; that colleague is away and gets it when he is back
    Delivered = 3,
    Declined = 4,
    Expired = 5, // the keep time ran out before he took it
};

struct Notice {
    QUuid id;
    NoticeKind kind = NoticeKind::Delivered;
    QByteArray recipient;
    bool operator==(const Notice&) const = default;
};

struct UnknownMessage {
    quint8 type = 0;
    bool operator==(const UnknownMessage&) const = default;
};

using Message = std::variant<Hello, Offer, Data, Resume, Accept, Decline, Cancel, Done,
                             ErrorMessage, Notice, UnknownMessage>;

// The whole frame of a message.
QByteArray encodeMessage(const Message& message);

struct Decoded {
    std::optional<Message> message; // none when the frame could not be read
    QString fault;                  // why not, for the log and the peer
};

// A frame moved in gives a data chunk its bytes without copying them.
Decoded decodeMessage(Frame frame);

} // namespace parvane::channel
