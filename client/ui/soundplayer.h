#pragma once
// The client's sounds, behind a seam: events of the desktop's sound theme.

namespace parvane::ui {

enum class Sound {
    MessageArrived, // "message-new-instant"
    Bell,           // "bell": one of a beep's three alerts
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the sound and returns at once.
    virtual void play(Sound sound) = 0;
};

} // namespace parvane::ui
