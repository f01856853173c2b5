#pragma once
// What the relay has to tell a computer that is not on the channel: what became of the files
// it sent (notices) and the files withdrawn before it took them (cancels). They wait for its
// next hello, also across a restart of the relay (the caller saves them). Bounded: beyond the
// limits the oldest of a computer go, and a new computer beyond them gets none kept.

#include "net/channel/messages.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <optional>

namespace parvane::files {

struct PendingLimits {
    qsizetype perHost = 1000;
    qsizetype hosts = 4096;
};

class PendingNotices {
public:
    using Limits = PendingLimits;

    explicit PendingNotices(Limits limits = {});

    // Whether the message is one kept for a computer that is away.
    static bool isKept(const channel::Message& message);
    // Keeps a notice or a cancel; false when nothing changed.
    bool keep(const QByteArray& host, const channel::Message& message);
    // What waits for the computer, oldest first; it waits no longer.
    QList<channel::Message> take(const QByteArray& host);
    qsizetype size() const;

    QByteArray encode() const;
    // None when the bytes are no such list.
    static std::optional<PendingNotices> decode(const QByteArray& bytes, Limits limits = {});

private:
    Limits m_limits;
    std::map<QByteArray, QList<channel::Message>> m_waiting;
};

} // namespace parvane::files
