// Decodes arbitrary bytes as an unread file: nothing may crash, every kept message has lines,
// and what was kept encodes and decodes back to the same messages.
#include "client/core/unreadfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const parvane::UnreadDecoded decoded = parvane::decodeUnread(bytes);
    for (const QByteArrayList& message : decoded.messages) {
        if (message.isEmpty())
            std::abort();
    }
    const parvane::UnreadDecoded again =
        parvane::decodeUnread(parvane::encodeUnread(decoded.messages));
    if (again.damaged || again.messages != decoded.messages)
        std::abort();
    return 0;
}
