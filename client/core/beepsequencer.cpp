/*
 * Counts the alerts still owed and plays them one per timer tick, the first at once when idle.
 */
#include "client/core/beepsequencer.h"

namespace parvane {

BeepSequencer::BeepSequencer(std::function<void()> alert, QObject* parent,
                             std::chrono::milliseconds pause)
    : QObject(parent)
    , m_alert(std::move(alert)) {
    m_timer.setInterval(pause);
    connect(&m_timer, &QTimer::timeout, this, &BeepSequencer::alertOnce);
}

void BeepSequencer::beep() {
    m_remaining += AlertsPerBeep;
    if (!m_timer.isActive())
        alertOnce();
}

bool BeepSequencer::isSounding() const {
    return m_remaining > 0;
}

void BeepSequencer::alertOnce() {
    // One beep from idle leaves 2, 1, then 0, which stops the repeating timer before the last
    // alert.
    --m_remaining;
    if (m_remaining > 0)
        m_timer.start();
    else
        m_timer.stop();
    if (m_alert)
        m_alert();
}

} // namespace parvane
