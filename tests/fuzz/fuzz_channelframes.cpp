// Feeds the channel's frame decoder arbitrary bytes in arbitrary chunks (the first input byte
// seeds the chunk sizes) and reads every frame as a message. Whatever the split, the frames must
// be those of a single feed; every message read must encode to a frame that reads back the same.
#include "net/channel/messages.h"

#include <cstdint>
#include <cstdlib>

using namespace parvane::channel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    constexpr quint32 limit = 4096;
    FrameDecoder whole(limit);
    whole.feed(bytes);

    FrameDecoder chunked(limit);
    unsigned step = seed;
    for (qsizetype at = 0; at < bytes.size();) {
        step = step * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (step >> 16) % 23, bytes.size() - at);
        chunked.feed(bytes.sliced(at, length));
        at += length;
    }
    const QList<Frame> frames = chunked.takeFrames();
    if (whole.state() != chunked.state() || whole.takeFrames() != frames)
        std::abort();
    for (const Frame& frame : frames) {
        if (frame.payload.size() > qsizetype(limit))
            std::abort();
        const Decoded decoded = decodeMessage(frame);
        if (decoded.message.has_value() == !decoded.fault.isEmpty())
            std::abort();
        if (!decoded.message)
            continue;
        FrameDecoder again;
        again.feed(encodeMessage(*decoded.message));
        const QList<Frame> encoded = again.takeFrames();
        if (encoded.size() != 1)
            std::abort();
        const Decoded reread = decodeMessage(encoded.first());
        if (!reread.message || *reread.message != *decoded.message)
            std::abort();
    }
    return 0;
}
