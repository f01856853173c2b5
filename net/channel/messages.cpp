/*
 * Turns messages into frames and frames back into messages. Encoding visits the variant with
 * Encoder, which builds a CBOR map for a control message and a fixed binary layout for a data
 * chunk. Decoding sorts by the frame's type first: unknown types come back as UnknownMessage, data
 * chunks go to readData, and the rest are parsed as a map whose fields a reader takes through
 * Fields. A reader still returns a message after a bad field; Fields remembers the fault, and
 * decodeMessage then drops that message.
 */
#include "net/channel/messages.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QtEndian>

namespace parvane::channel {

namespace {

constexpr qsizetype IdSize = 16;
constexpr qsizetype DataHeaderSize = IdSize + 8;

// The keys of the control messages' maps; each message numbers its own fields.
enum Key : qint64 { K1 = 1, K2, K3, K4, K5, K6, K7 };

QCborValue idValue(const QUuid& id) {
    return QCborValue(id.toRfc4122());
}

// CBOR integers are held as qint64 here, so a larger value is capped at 2^63 - 1; a plain cast
// would turn it negative, which Fields::number refuses.
QCborValue unsignedValue(quint64 value) {
    return QCborValue(qint64(qMin<quint64>(value, quint64(std::numeric_limits<qint64>::max()))));
}

QByteArray frameOf(MessageType type, const QCborMap& map) {
    return encodeFrame(quint8(type), map.toCborValue().toCbor());
}

QByteArray encodeData(const Data& data) {
    // The payload starts uninitialized, so the three writes below must cover it all: the id in
    // bytes 0 to 15, the offset in 16 to 23, the chunk from 24 on. A chunk of 100 bytes makes a
    // payload of 124.
    QByteArray payload(DataHeaderSize + data.bytes.size(), Qt::Uninitialized);
    const QByteArray id = data.id.toRfc4122();
    std::copy(id.begin(), id.end(), payload.begin());
    qToBigEndian(data.offset, payload.data() + IdSize);
    std::copy(data.bytes.begin(), data.bytes.end(), payload.begin() + DataHeaderSize);
    return encodeFrame(quint8(MessageType::Data), payload);
}

struct Encoder {
    QByteArray operator()(const Hello& m) const {
        QCborArray capabilities;
        for (const quint32 capability : m.capabilities)
            capabilities.append(qint64(capability));
        return frameOf(
            MessageType::Hello,
            {{K1, qint64(m.version)}, {K2, qint64(m.role)}, {K3, m.name}, {K4, capabilities}});
    }
    QByteArray operator()(const Offer& m) const {
        QCborArray recipients;
        for (const QByteArray& entry : m.recipients)
            recipients.append(entry);
        QCborMap map{{K1, idValue(m.id)}, {K2, recipients}, {K3, m.name}};
        // Left out when empty; readOffer takes the missing key as an empty folder.
        if (!m.folder.isEmpty())
            map.insert(K4, m.folder);
        map.insert(K5, unsignedValue(m.size));
        map.insert(K6, m.sha256);
        if (!m.sender.isEmpty())
            map.insert(K7, m.sender);
        return frameOf(MessageType::Offer, map);
    }
    QByteArray operator()(const Data& m) const { return encodeData(m); }
    QByteArray operator()(const Resume& m) const {
        return frameOf(MessageType::Resume, {{K1, idValue(m.id)}, {K2, unsignedValue(m.offset)}});
    }
    QByteArray operator()(const Accept& m) const {
        return frameOf(MessageType::Accept, {{K1, idValue(m.id)}, {K2, unsignedValue(m.offset)}});
    }
    QByteArray operator()(const Decline& m) const {
        return frameOf(MessageType::Decline, {{K1, idValue(m.id)}});
    }
    QByteArray operator()(const Cancel& m) const {
        return frameOf(MessageType::Cancel, {{K1, idValue(m.id)}});
    }
    QByteArray operator()(const Done& m) const {
        return frameOf(MessageType::Done, {{K1, idValue(m.id)}});
    }
    QByteArray operator()(const ErrorMessage& m) const {
        QCborMap map{{K1, qint64(m.code)}, {K2, m.text}};
        // A null id must be left out, not written as zeros: Fields::id accepts a missing optional
        // id but faults one that is present and null.
        if (!m.id.isNull())
            map.insert(K3, idValue(m.id));
        return frameOf(MessageType::Error, map);
    }
    QByteArray operator()(const Notice& m) const {
        return frameOf(MessageType::Notice,
                       {{K1, idValue(m.id)}, {K2, qint64(m.kind)}, {K3, m.recipient}});
    }
    // Only the type survives; the payload goes out empty.
    QByteArray operator()(const UnknownMessage& m) const { return encodeFrame(m.type, {}); }
};

// Reads the fields of one map; the first missing or ill-typed field is the message's fault.
class Fields {
public:
    explicit Fields(QCborMap map)
        : m_map(std::move(map)) {}

    QUuid id(Key key, bool required = true) {
        const QCborValue value = m_map.value(qint64(key));
        if (value.isUndefined() && !required)
            return {};
        // A value of another type gives an empty array here, so a wrong type, a wrong length and
        // an all-zero id end in the same fault.
        const QByteArray bytes = value.toByteArray();
        const QUuid id = bytes.size() == IdSize ? QUuid::fromRfc4122(bytes) : QUuid();
        if (id.isNull())
            fail(key, "a transfer id of 16 bytes");
        return id;
    }
    quint64 number(Key key, bool required = true) {
        const QCborValue value = m_map.value(qint64(key));
        if (value.isUndefined() && !required)
            return 0;
        // A number beyond 63 bits is read as a double, which toInteger() cannot take.
        if (!value.isInteger() || value.toInteger() < 0) {
            fail(key, "a number");
            return 0;
        }
        return quint64(value.toInteger());
    }
    QByteArray bytes(Key key, bool required = true) {
        const QCborValue value = m_map.value(qint64(key));
        // Optional means the key may be missing, which gives empty bytes; a key present with
        // another type is still a fault.
        if (!value.isByteArray() && (required || !value.isUndefined()))
            fail(key, "bytes");
        return value.toByteArray();
    }
    QString text(Key key, bool required = true) {
        const QCborValue value = m_map.value(qint64(key));
        if (!value.isString() && (required || !value.isUndefined()))
            fail(key, "a text");
        return value.toString();
    }
    QCborArray array(Key key) {
        const QCborValue value = m_map.value(qint64(key));
        if (!value.isArray())
            fail(key, "a list");
        return value.toArray();
    }
    void fail(Key key, const char* what) {
        // The first fault wins, so later checks on the same field may fail freely: a missing offer
        // name is reported as "not a text", and the "file name" fault that follows is dropped.
        if (m_fault.isEmpty())
            m_fault =
                QStringLiteral("field %1 is not %2").arg(qint64(key)).arg(QLatin1String(what));
    }
    const QString& fault() const { return m_fault; }

private:
    QCborMap m_map;
    QString m_fault;
};

Message readHello(Fields& f) {
    Hello m;
    // Capped before narrowing, since a plain cast would wrap: 4294967297 would pass for version 1,
    // but becomes 4294967295.
    m.version = quint32(qMin<quint64>(f.number(K1), UINT32_MAX));
    const quint64 role = f.number(K2);
    // Compared at full width, before the cast to the 8-bit Role, where 257 would turn into 1, a
    // client.
    if (role != quint64(Role::Client) && role != quint64(Role::Relay))
        f.fail(K2, "a known role");
    m.role = Role(role);
    m.name = f.bytes(K3);
    for (const QCborValue& capability : f.array(K4)) {
        if (!capability.isInteger() || capability.toInteger() < 0 ||
            capability.toInteger() > UINT32_MAX) {
            f.fail(K4, "a list of numbers");
            break;
        }
        m.capabilities.append(quint32(capability.toInteger()));
    }
    return m;
}

Message readOffer(Fields& f) {
    Offer m;
    m.id = f.id(K1);
    for (const QCborValue& entry : f.array(K2)) {
        if (!entry.isByteArray())
            f.fail(K2, "a list of entries");
        m.recipients.append(entry.toByteArray());
    }
    // An empty list passes the loop above without a fault, so it is caught here.
    if (m.recipients.isEmpty())
        f.fail(K2, "a list of at least one entry");
    m.name = f.text(K3);
    if (m.name.isEmpty())
        f.fail(K3, "a file name");
    m.folder = f.text(K4, false);
    m.size = f.number(K5);
    m.sha256 = f.bytes(K6);
    if (m.sha256.size() != Sha256Size)
        f.fail(K6, "a SHA-256 of 32 bytes");
    m.sender = f.bytes(K7, false);
    return m;
}

Message readError(Fields& f) {
    ErrorMessage m;
    // A code without a name in ErrorCode is kept as its number, not refused, so an error from a
    // peer that knows more codes can still be read.
    m.code = ErrorCode(qMin<quint64>(f.number(K1), UINT32_MAX));
    m.text = f.text(K2, false);
    m.id = f.id(K3, false);
    return m;
}

Message readNotice(Fields& f) {
    Notice m;
    m.id = f.id(K1);
    m.kind = NoticeKind(qMin<quint64>(f.number(K2), UINT32_MAX));
    m.recipient = f.bytes(K3);
    return m;
}

Message readControl(MessageType type, Fields& f) {
    switch (type) {
    case MessageType::Hello:
        return readHello(f);
    case MessageType::Offer:
        return readOffer(f);
    case MessageType::Resume: {
        const QUuid id = f.id(K1);
        return Resume{id, f.number(K2)};
    }
    case MessageType::Accept: {
        const QUuid id = f.id(K1);
        // A missing offset reads as 0, the start of the file; Resume above requires its own.
        return Accept{id, f.number(K2, false)};
    }
    case MessageType::Decline:
        return Decline{f.id(K1)};
    case MessageType::Cancel:
        return Cancel{f.id(K1)};
    case MessageType::Done:
        return Done{f.id(K1)};
    case MessageType::Error:
        return readError(f);
    case MessageType::Notice:
        return readNotice(f);
    // decodeMessage sends data chunks to readData before it gets here; the case is listed so that
    // the switch names each type.
    case MessageType::Data:
        break;
    }
    return UnknownMessage{quint8(type)};
}

Decoded readData(QByteArray payload) {
    // A payload of exactly 24 bytes passes and gives a chunk without bytes.
    if (payload.size() < DataHeaderSize)
        return {std::nullopt, QStringLiteral("a data chunk shorter than its header")};
    const QUuid id = QUuid::fromRfc4122(QByteArrayView(payload).first(IdSize));
    if (id.isNull())
        return {std::nullopt, QStringLiteral("a data chunk without a transfer id")};
    // Must be read before the header is removed below. Unlike the offsets in control messages,
    // this one keeps its full 64 bits.
    const auto offset = qFromBigEndian<quint64>(payload.constData() + IdSize);
    // A payload of its own loses its header without a copy of the bytes.
    payload.remove(0, DataHeaderSize);
    return {Data{id, offset, std::move(payload)}, {}};
}

// Relies on the types being numbered without gaps from Hello to Notice; a type added after Notice
// has to move the upper bound, or its frames decode as UnknownMessage.
bool isKnown(quint8 type) {
    return type >= quint8(MessageType::Hello) && type <= quint8(MessageType::Notice);
}

} // namespace

QByteArray encodeMessage(const Message& message) {
    // Each alternative of Message needs its overload in Encoder, otherwise this does not compile.
    return std::visit(Encoder{}, message);
}

Decoded decodeMessage(Frame frame) {
    // Checked before any parsing, so an unknown type may carry a payload that is not CBOR and
    // still gives no fault.
    if (!isKnown(frame.type))
        return {UnknownMessage{frame.type}, {}};
    const auto type = MessageType(frame.type);
    if (type == MessageType::Data)
        return readData(std::move(frame.payload));
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(frame.payload, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return {std::nullopt, QStringLiteral("message type %1 is not a CBOR map").arg(frame.type)};
    Fields fields(value.toMap());
    Message message = readControl(type, fields);
    // The message may hold defaults or half-read fields until this check has passed, so it must
    // not be used earlier.
    if (!fields.fault().isEmpty())
        return {std::nullopt,
                QStringLiteral("message type %1: %2").arg(frame.type).arg(fields.fault())};
    return {std::move(message), {}};
}

} // namespace parvane::channel
