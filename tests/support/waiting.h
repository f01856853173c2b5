#pragma once
// Bounded waits that keep the test thread's event loop running.

#include <QDeadlineTimer>
#include <QTest>
#include <chrono>
#include <functional>

namespace parvane::test {

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // QTest::qWait also runs deferred deletions, which a bare processEvents leaves pending.
    QDeadlineTimer deadline(limit);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(2);
    return condition();
}

// Lets queued work run for the given time.
inline void settle(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

} // namespace parvane::test
