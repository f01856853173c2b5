/*
 * Counts the alerts that queued beeps produce, first those sounded inside beep() and then those
 * the timer delivers while the event loop runs.
 */
#include "client/core/beepsequencer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace parvane {
namespace {

int alertsAfter(int beeps) {
    int alerts = 0;
    BeepSequencer beeper([&alerts] { ++alerts; }, nullptr, std::chrono::milliseconds(1));
    for (int i = 0; i < beeps; ++i)
        beeper.beep();
    EXPECT_EQ(alerts, 1); // the first alert at once, the rest from the timer
    // The deadline ends the loop if the sequencer never falls silent.
    const QDeadlineTimer deadline(5000);
    while (beeper.isSounding() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return alerts;
}

TEST(BeepSequencer, ThreeAlertsPerBeepWithoutBlocking) {
    EXPECT_EQ(alertsAfter(1), 3);
    // Overlapping beeps add up, 2 × 3 = 6.
    EXPECT_EQ(alertsAfter(2), 6);
}

} // namespace
} // namespace parvane
