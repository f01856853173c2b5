#pragma once
// Plays the sound theme's events through libcanberra, which finds the desktop's theme and
// sound server. Opening the server and finding a file take time, so libcanberra is called on a
// thread of its own. Where a sound cannot be played (no sound server or device, no theme), the
// fallback plays instead, by default the X bell.

#include "client/ui/soundplayer.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

struct ca_context;

namespace parvane::ui {

class CanberraSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit CanberraSoundPlayer(std::function<void()> fallback = defaultFallback(),
                                 QObject* parent = nullptr);
    ~CanberraSoundPlayer() override;

    void play(Sound sound) override;

    static std::function<void()> defaultFallback();

Q_SIGNALS:
    // After each attempt, on the owner's thread; played is false when the fallback sounded.
    void attempted(parvane::ui::Sound sound, bool played);

private:
    bool playNow(Sound sound); // on the sound thread

    std::function<void()> m_fallback;
    QThread m_thread;
    static constexpr uint32_t PlayId = 1; // every sound, so that one call cancels them all

    QObject m_onThread;              // the context object of calls made on m_thread
    ca_context* m_context = nullptr; // used on m_thread only, then by the destructor
    bool m_everPlayed = false;       // likewise
    std::atomic<int> m_playing{0};   // sounds started and not yet finished (drivers' threads)
};

} // namespace parvane::ui
