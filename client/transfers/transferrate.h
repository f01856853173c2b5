#pragma once
// The rate of a transfer over its last few seconds and the time it still needs, from the
// moments its bytes went through; the clock is the caller's.

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <optional>

namespace parvane::transfers {

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferRate(Clock::duration window = std::chrono::seconds(5));

    // The transfer is at `position` bytes at `now`. A position that goes back starts anew.
    void record(Clock::time_point now, quint64 position);
    // Forgets what was measured, as after a pause or a resume.
    void restart();

    // Bytes a second over the window; 0 until two moments are known.
    double bytesPerSecond() const;
    // None while the rate is not known.
    std::optional<std::chrono::seconds> timeLeft(quint64 remaining) const;

private:
    struct Sample {
        Clock::time_point at;
        quint64 position;
    };

    Clock::duration m_window;
    std::deque<Sample> m_samples;
};

} // namespace parvane::transfers
