#pragma once
// The encrypted channel's frames, sans-I/O: a frame is a six-byte header (format version, type,
// payload length as a big-endian 32-bit number) and its payload. The decoder is fed the bytes
// of a connection in any chunks and gives whole frames; a frame longer than its limit or of an
// unknown format version ends the channel, with a reason for the log and the peer.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace parvane::channel {

inline constexpr quint8 FrameVersion = 1;
inline constexpr qsizetype FrameHeaderSize = 6;
// Room for a data chunk of 64 KiB and any control message an office needs.
inline constexpr quint32 DefaultMaxPayload = 256 * 1024;

struct Frame {
    quint8 type = 0;
    QByteArray payload;
    bool operator==(const Frame&) const = default;
};

QByteArray encodeFrame(quint8 type, QByteArrayView payload);

class FrameDecoder {
public:
    enum class State {
        Reading,    // more frames may follow
        TooLarge,   // a header announced more than the limit; the channel ends
        BadVersion, // a header of another format version; the channel ends
    };

    explicit FrameDecoder(quint32 maxPayload = DefaultMaxPayload);

    // Consumes bytes; ignores everything once the channel is to end.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    bool failed() const { return m_state != State::Reading; }
    // Why the channel ends, for the log and the peer; empty while reading.
    QString failure() const;
    QList<Frame> takeFrames();
    // Bytes held for the frame not yet complete, header included.
    qsizetype pendingBytes() const { return m_header.size() + m_payload.size(); }

private:
    bool takeHeader();

    quint32 m_maxPayload;
    State m_state = State::Reading;
    QByteArray m_header;  // the header being gathered, then the current frame's
    QByteArray m_payload; // the current frame's payload so far
    quint32 m_length = 0; // the current frame's payload length, once its header is whole
    bool m_inPayload = false;
    quint32 m_badValue = 0; // the announced length or version that ended the channel
    QList<Frame> m_frames;
};

} // namespace parvane::channel
