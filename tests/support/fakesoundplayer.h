#pragma once
// A sound player that records the sounds in order, each with the time it was asked for.

#include "client/ui/soundplayer.h"

#include <QElapsedTimer>
#include <QList>

namespace parvane::test {

class FakeSoundPlayer : public ui::SoundPlayer {
public:
    FakeSoundPlayer() { m_clock.start(); }
    void play(ui::Sound sound) override {
        played.append(sound);
        at.append(m_clock.elapsed());
    }
    QList<ui::Sound> played;
    QList<qint64> at; // milliseconds since the player was made

private:
    QElapsedTimer m_clock;
};

} // namespace parvane::test
