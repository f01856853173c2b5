/*
 * Builds frames and takes them apart again from chunks cut anywhere. feed() alternates between
 * gathering a header and gathering the payload it announces, taking no more than is missing, so
 * one chunk may end a frame and begin the next. Finished frames queue up until takeFrames()
 * empties the list. A bad header stops the decoder for good, but frames finished before it can
 * still be taken.
 */
#include "net/channel/frame.h"

#include <QtEndian>
#include <utility>

namespace parvane::channel {

QByteArray encodeFrame(quint8 type, QByteArrayView payload) {
    QByteArray bytes(FrameHeaderSize + payload.size(), Qt::Uninitialized);
    bytes[0] = char(FrameVersion);
    bytes[1] = char(type);
    qToBigEndian(quint32(payload.size()), bytes.data() + 2);
    if (!payload.isEmpty())
        std::copy(payload.begin(), payload.end(), bytes.begin() + FrameHeaderSize);
    return bytes;
}

FrameDecoder::FrameDecoder(quint32 maxPayload)
    : m_maxPayload(maxPayload) {}

FrameDecoder::State FrameDecoder::feed(QByteArrayView bytes) {
    while (!failed() && !bytes.isEmpty()) {
        if (!m_inPayload) {
            // With 4 header bytes held, at most 2 more are taken; the rest belongs to the payload.
            const qsizetype take = qMin(FrameHeaderSize - m_header.size(), bytes.size());
            m_header.append(bytes.first(take));
            bytes = bytes.sliced(take);
            // A good header goes on even when the chunk is used up, so a frame without payload is
            // finished now and does not wait for more bytes.
            if (m_header.size() < FrameHeaderSize || !takeHeader())
                continue;
        }
        // The payload is gathered in a block of its announced size, bounded by the limit.
        const qsizetype take = qMin(qsizetype(m_length) - m_payload.size(), bytes.size());
        m_payload.append(bytes.first(take));
        bytes = bytes.sliced(take);
        if (m_payload.size() == qsizetype(m_length)) {
            // The type is read from the header before it is cleared, and the exchange leaves an
            // empty payload for the next frame.
            m_frames.append(Frame{quint8(m_header[1]), std::exchange(m_payload, {})});
            m_header.clear();
            m_inPayload = false;
        }
    }
    return m_state;
}

// Checks the whole header; false when it ends the channel.
bool FrameDecoder::takeHeader() {
    const auto version = quint8(m_header[0]);
    m_length = qFromBigEndian<quint32>(m_header.constData() + 2);
    if (version != FrameVersion) {
        m_state = State::BadVersion;
        m_badValue = version;
    } else if (m_length > m_maxPayload) {
        m_state = State::TooLarge;
        m_badValue = m_length;
    }
    if (failed()) {
        m_header.clear();
        return false;
    }
    m_inPayload = true;
    // Reserved only after the limit check, so an announced length cannot claim more memory than
    // the limit allows.
    m_payload.reserve(m_length);
    return true;
}

QString FrameDecoder::failure() const {
    switch (m_state) {
    case State::Reading:
        return {};
    case State::TooLarge:
        return QStringLiteral("a frame of %1 bytes is larger than the limit of %2 bytes")
            .arg(m_badValue)
            .arg(m_maxPayload);
    case State::BadVersion:
        return QStringLiteral("frame format version %1 is not known; this program speaks %2")
            .arg(m_badValue)
            .arg(FrameVersion);
    }
    return {};
}

QList<Frame> FrameDecoder::takeFrames() {
    return std::exchange(m_frames, {});
}

} // namespace parvane::channel
