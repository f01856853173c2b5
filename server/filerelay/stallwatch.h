#pragma once
// Whether a connection's transfers still move. While it has an upload or a download under way,
// at least `bytes` must go through in every `period`, or the connection is taken as stalled and
// ended: a slow or stalled peer holds a connection, an open file and part of a quota, and this
// bounds how long. The upload itself stays and goes on when its sender comes back. The clock is
// the caller's.

#include <QtGlobal>
#include <chrono>

namespace parvane::files {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Limit {
        quint64 bytes = 64 * 1024;
        std::chrono::milliseconds period{60000};
    };

    explicit StallWatch(Limit limit);

    // Whether a transfer is under way; the first period begins when one does.
    void setBusy(bool busy, Clock::time_point now);
    void moved(quint64 bytes, Clock::time_point now);
    bool isStalled(Clock::time_point now) const;

private:
    Limit m_limit;
    bool m_busy = false;
    Clock::time_point m_since; // the current period's start
    quint64 m_moved = 0;       // in the current period
};

} // namespace parvane::files
