#pragma once
// The relay's answer to a program's hello: its own hello, with the entry it formed for that
// computer as its intake forms a request's sender (the nickname and the computer's name), or
// the error that ends the channel.

#include "net/channel/messages.h"

#include <variant>

namespace parvane::files {

using HelloAnswer = std::variant<channel::Hello, channel::ErrorMessage>;

// `host` is the computer's name as the relay's reverse lookup gives it.
HelloAnswer answerHello(const channel::Hello& hello, const QByteArray& host);

} // namespace parvane::files
