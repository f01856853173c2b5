#include "tests/support/channelclient.h"

#include "net/channel/relayconnector.h"
#include "tests/support/waiting.h"

namespace parvane::test {

using namespace channel;

ChannelClient::ChannelClient(QHostAddress from, QByteArray nickname, bool takesFiles)
    : m_from(std::move(from))
    , m_nickname(std::move(nickname))
    , m_takesFiles(takesFiles) {}

bool ChannelClient::connectTo(quint16 port) {
    disconnectFromRelay();
    m_entry.clear();
    RelayConnector connector([](const QByteArray&) { return true; });
    connector.bindTo(m_from);
    bool failed = false;
    QObject::connect(&connector, &RelayConnector::connected, this, [this](ChannelConnection* c) {
        m_connection = c;
        c->setParent(this);
        QObject::connect(c, &ChannelConnection::received, this, &ChannelClient::take);
        QObject::connect(c, &ChannelConnection::written, this, &ChannelClient::sendChunks);
        QObject::connect(c, &ChannelConnection::closed, this, [this, c](const QString& reason) {
            if (m_connection != c)
                return;
            m_endedByRelay = true;
            m_connection = nullptr;
            m_upload.reset();
            c->deleteLater();
            Q_UNUSED(reason);
        });
    });
    QObject::connect(&connector, &RelayConnector::failed, this, [&] { failed = true; });
    connector.connectTo(QStringLiteral("127.0.0.1"), port);
    if (!waitUntil([&] { return m_connection || failed; }) || !m_connection)
        return false;
    QList<quint32> capabilities;
    if (m_takesFiles)
        capabilities.append(quint32(Capability::Files));
    send(Hello{ProtocolVersion, Role::Client, m_nickname, capabilities});
    return waitUntil([&] { return !m_entry.isEmpty() || !m_connection; }) && m_connection;
}

void ChannelClient::disconnectFromRelay() {
    if (!m_connection)
        return;
    ChannelConnection* connection = std::exchange(m_connection, nullptr);
    m_upload.reset();
    connection->close();
    connection->deleteLater();
}

void ChannelClient::send(const Message& message) {
    if (m_connection)
        m_connection->send(message);
}

void ChannelClient::upload(const QUuid& id, const QByteArray& bytes, quint64 offset,
                           std::optional<quint64> end) {
    m_upload = Upload{id, bytes, offset, end.value_or(quint64(bytes.size()))};
    sendChunks();
}

// One chunk while the connection holds less than two: the memory of a large upload stays small.
void ChannelClient::sendChunks() {
    while (m_upload && m_connection && m_connection->bytesToWrite() < 2 * Chunk) {
        Upload& upload = *m_upload;
        const qsizetype length = qsizetype(qMin<quint64>(Chunk, upload.end - upload.position));
        // The chunk is copied once, into its frame.
        if (length > 0)
            send(Data{upload.id, upload.position,
                      QByteArray::fromRawData(upload.bytes.constData() + upload.position, length)});
        upload.position += quint64(length);
        if (upload.position >= upload.end)
            m_upload.reset();
    }
}

quint64 ChannelClient::received(const QUuid& id) const {
    return m_files.contains(id) ? m_downloads.value(id).offer.size : m_downloads.value(id).position;
}

void ChannelClient::take(const Message& message) {
    if (const auto* data = std::get_if<Data>(&message)) {
        const auto it = m_downloads.find(data->id);
        if (it == m_downloads.end() || data->offset != it->position)
            return; // unasked, or a gap: the file stays incomplete
        it->hash->addData(data->bytes);
        it->position += quint64(data->bytes.size());
        if (m_breakAt && it->position >= *m_breakAt && it->position < it->offer.size) {
            m_breakAt.reset();
            disconnectFromRelay();
            return;
        }
        if (it->position == it->offer.size && it->hash->result() == it->offer.sha256) {
            m_files.insert(data->id, it->offer.sha256);
            send(Done{data->id});
        }
        return;
    }
    m_messages.append(message);
    if (const auto* hello = std::get_if<Hello>(&message)) {
        m_entry = hello->name;
    } else if (const auto* offer = std::get_if<Offer>(&message)) {
        // Offered again after a break: it goes on where it stopped.
        Download& download = m_downloads[offer->id];
        if (!download.hash) {
            download.offer = *offer;
            download.hash = std::make_shared<Sha256>();
        }
        send(Accept{offer->id, download.position});
    }
}

} // namespace parvane::test
