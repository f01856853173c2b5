// Splits arbitrary bytes into lines and runs both classifiers and the entry operations on
// them: nothing may crash, and the classifiers must agree with their definitions.
#include "protocol/entry.h"
#include "protocol/requests.h"
#include "protocol/wire.h"

#include <cstdint>
#include <cstdlib>

using namespace parvane;

// One input is split once, then the whole list goes through both classifiers and each line through
// the entry operations. A broken property aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Even empty input gives one empty line, so the list is never empty.
    const QByteArrayList lines = bytes.split('\n');

    const RelayRequestKind relay = classifyRelayRequest(lines);
    const bool listKeyword = lines.size() > 1 && lines[1] == UserListRequestKeyword;
    if ((relay == RelayRequestKind::Forward) != (lines.size() > 2 && !listKeyword))
        std::abort();
    if ((relay == RelayRequestKind::UserList) != listKeyword)
        std::abort();

    const IncomingKind incoming = classifyIncoming(lines);
    // Checked one way only: a Message implies these conditions, but they don't imply a Message.
    // The size test comes first to keep lines[2] in range.
    if (incoming == IncomingKind::Message && (lines.size() < 3 || lines[2] == BeepKeyword))
        std::abort();
    if (incoming == IncomingKind::Beep && lines.size() != 3)
        std::abort();

    for (const QByteArray& line : lines) {
        const QByteArray host = entryHost(line);
        // An empty result passes, since every byte array contains the empty one.
        if (!line.contains(entryName(line)) || !line.contains(host) ||
            !line.contains(entryHostToEnd(line)) || !host.contains(hostDomain(host)))
            std::abort();
        if (cleanNickname(line).size() > line.size())
            std::abort();
    }
    return 0;
}
