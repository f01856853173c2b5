// Feeds the line reader arbitrary bytes in arbitrary chunks: the first input byte seeds the
// chunk sizes. Whatever the split, the lines must be those of a single feed.
#include "protocol/linereader.h"

#include <cstdint>
#include <cstdlib>

using parvane::LineReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const bool relay : {false, true}) {
        const LineReader::Options options{.keepEmptyFirstLine = relay, .maxBytes = 64};
        LineReader whole(options);
        whole.feed(bytes);
        whole.finish();

        LineReader chunked(options);
        unsigned step = seed;
        for (qsizetype at = 0; at < bytes.size();) {
            step = step * 1103515245u + 12345u;
            const qsizetype length = qMin<qsizetype>(1 + (step >> 16) % 17, bytes.size() - at);
            chunked.feed(bytes.sliced(at, length));
            at += length;
        }
        chunked.finish();
        if (whole.state() != chunked.state() || whole.lines() != chunked.lines())
            std::abort();
        for (const QByteArray& line : chunked.lines()) {
            if (line.contains("\r\n") || (line.isEmpty() && !relay))
                std::abort();
        }
    }
    return 0;
}
