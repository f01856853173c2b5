#pragma once
// How long the event loop was held at most: the longest gap between the ticks of a 5 ms timer,
// the gap still open when it is read included.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace parvane::bench {

class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start() {
        m_sinceTick.start();
        m_timer.start();
    }

    qint64 longestMs() {
        tick();
        return m_longestMs;
    }

private:
    void tick() { m_longestMs = std::max(m_longestMs, m_sinceTick.restart()); }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

} // namespace parvane::bench
