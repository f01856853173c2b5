#include "server/filerelay/greeting.h"

#include "protocol/entry.h"

namespace parvane::files {

using namespace channel;

HelloAnswer answerHello(const Hello& hello, const QByteArray& host) {
    if (hello.role != Role::Client)
        return ErrorMessage{
            ErrorCode::Malformed, QStringLiteral("the relay takes hellos from clients only"), {}};
    // A later version speaks the relay's as well; it hears the relay's in the answer.
    if (hello.version < ProtocolVersion)
        return ErrorMessage{ErrorCode::UnsupportedVersion,
                            QStringLiteral("the relay speaks version %1 of the channel, not %2")
                                .arg(ProtocolVersion)
                                .arg(hello.version),
                            {}};
    return Hello{
        ProtocolVersion, Role::Relay, makeEntry(hello.name, host), {quint32(Capability::Files)}};
}

} // namespace parvane::files
