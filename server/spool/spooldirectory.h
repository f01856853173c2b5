#pragma once
// What the spool asks of the relay's registry and channel: who a computer is, which computer an
// entry names and whether that program is on the channel. Hosts are in the form the channel's
// connections are known by; the spool compares them exactly.

#include <QByteArray>

namespace parvane::spool {

enum class Reach {
    OnChannel, // connected to the channel now
    Away,      // a program that takes files, not connected now
    NoChannel, // a program that cannot take files
};

class SpoolDirectory {
public:
    virtual ~SpoolDirectory() = default;
    // The entry registered for the computer, empty when it has none.
    virtual QByteArray registeredEntry(const QByteArray& host) const = 0;
    virtual QByteArray hostOf(const QByteArray& entry) const = 0;
    virtual Reach reach(const QByteArray& entry) const = 0;
};

} // namespace parvane::spool
