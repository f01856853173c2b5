#pragma once
// The relay's notice that a message could not be delivered, as the client reads it.

#include <QByteArrayList>
#include <optional>

namespace parvane {

// The recipient a notice names: its six lines (own entry, the notice's title, "Пользователь",
// the recipient's entry, "недоступен!", "Ваше сообщение не доставлено, попробуйте позже").
std::optional<QByteArray> noticedRecipient(const QByteArrayList& lines);
// The same from what the reading dialog shows of it: the lines from the third on.
std::optional<QByteArray> noticedRecipientInBody(const QByteArrayList& body);

} // namespace parvane
