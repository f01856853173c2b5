#pragma once
// A sound player that records the sounds in order.

#include "soundplayer.h"

#include <QList>

namespace parvane::test {

class FakeSoundPlayer : public ui::SoundPlayer {
public:
    void play(ui::Sound sound) override { played.append(sound); }
    QList<ui::Sound> played;
};

} // namespace parvane::test
