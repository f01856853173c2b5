#pragma once
// A workstation's program on the relay's channel, for tests and benchmarks: connects from a
// loopback address of its own (its computer, to the relay's reverse lookup), says hello with
// its nickname, keeps every message the relay sends, uploads files in chunks and takes every
// file offered to it, hashing it on the way and answering Done once the bytes are in and match.
// No user, no disk, and a received file is not kept: its hash tells.

#include "net/channel/channelconnection.h"
#include "platform/sha256/sha256.h"

#include <QHostAddress>
#include <QObject>
#include <memory>
#include <optional>

namespace parvane::test {

class ChannelClient : public QObject {
public:
    static constexpr qsizetype Chunk = 64 * 1024;

    ChannelClient(QHostAddress from, QByteArray nickname, bool takesFiles = true);

    // Connects and says hello; true once the relay's hello has come.
    bool connectTo(quint16 port);
    void disconnectFromRelay();
    bool isConnected() const { return m_connection != nullptr; }
    // The entry the relay formed for this computer, from its hello.
    const QByteArray& entry() const { return m_entry; }

    void send(const channel::Message& message);
    // Sends the file's bytes from `offset` up to `end` (the whole file when none), in chunks,
    // each once the channel has taken the one before.
    void upload(const QUuid& id, const QByteArray& bytes, quint64 offset,
                std::optional<quint64> end = std::nullopt);
    bool isUploading() const { return m_upload.has_value(); }
    // Leaves the channel once a download has this many bytes, as a computer switched off in the
    // middle of one; it goes on from there when offered again.
    void breakDownloadsAt(quint64 bytes) { m_breakAt = bytes; }

    // Everything the relay sent since the start (Data not kept: see `files`).
    const QList<channel::Message>& messages() const { return m_messages; }
    // The first message of the kind, if any came.
    template <class T> const T* first() const {
        for (const channel::Message& message : m_messages) {
            if (const auto* found = std::get_if<T>(&message))
                return found;
        }
        return nullptr;
    }
    // The SHA-256 of each file received whole and matching its offer, by id.
    const QHash<QUuid, QByteArray>& files() const { return m_files; }
    // Bytes of the file received so far.
    quint64 received(const QUuid& id) const;
    // Whether the relay ended the channel, and why.
    bool endedByRelay() const { return m_endedByRelay; }

private:
    struct Download {
        channel::Offer offer;
        quint64 position = 0;
        std::shared_ptr<Sha256> hash;
    };
    struct Upload {
        QUuid id;
        QByteArray bytes;
        quint64 position;
        quint64 end;
    };

    void take(const channel::Message& message);
    void sendChunks();

    QHostAddress m_from;
    QByteArray m_nickname;
    bool m_takesFiles;
    channel::ChannelConnection* m_connection = nullptr;
    QByteArray m_entry;
    QList<channel::Message> m_messages;
    QHash<QUuid, Download> m_downloads; // under way, or broken off
    QHash<QUuid, QByteArray> m_files;
    std::optional<Upload> m_upload;
    bool m_endedByRelay = false;
    std::optional<quint64> m_breakAt;
};

} // namespace parvane::test
