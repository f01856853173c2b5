#include "protocol/relaynotice.h"

#include "protocol/wire.h"

namespace parvane {

std::optional<QByteArray> noticedRecipientInBody(const QByteArrayList& body) {
    if (body.size() != 4 || body.at(0) != NoticeUser || body.at(2) != NoticeUnavailable ||
        body.at(3) != NoticeNotDelivered)
        return std::nullopt;
    return body.at(1);
}

std::optional<QByteArray> noticedRecipient(const QByteArrayList& lines) {
    if (lines.size() != 6 || lines.at(1) != NoticeTitle)
        return std::nullopt;
    return noticedRecipientInBody(lines.mid(2));
}

} // namespace parvane
