// The sound player against libcanberra's real drivers: ALSA's silent "null" device plays, a
// driver that does not exist falls back to the bell, once for each sound, in order.

#include "canberrasoundplayer.h"
#include "waiting.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

struct Attempt {
    Sound sound;
    bool played;
    bool operator==(const Attempt&) const = default;
};

class CanberraDriver : public testing::Test {
protected:
    void TearDown() override {
        qunsetenv("CANBERRA_DRIVER");
        qunsetenv("CANBERRA_DEVICE");
    }
    // libcanberra reads its driver and device from the environment when it opens.
    QList<Attempt> playThree(const char* driver, const char* device, int* fallbacks) {
        qputenv("CANBERRA_DRIVER", driver);
        qputenv("CANBERRA_DEVICE", device);
        QList<Attempt> attempts;
        CanberraSoundPlayer player([fallbacks] { ++*fallbacks; });
        QObject::connect(&player, &CanberraSoundPlayer::attempted, [&](Sound sound, bool played) {
            attempts.append({sound, played});
        });
        player.play(Sound::MessageArrived);
        player.play(Sound::Bell);
        player.play(Sound::Bell);
        test::waitUntil([&] { return attempts.size() == 3; });
        return attempts;
    }
};

TEST_F(CanberraDriver, WithoutADriverEachSoundFallsBackInOrder) {
    int fallbacks = 0;
    const QList<Attempt> attempts = playThree("parvane-no-such-driver", "", &fallbacks);
    const QList<Attempt> expected{
        {Sound::MessageArrived, false}, {Sound::Bell, false}, {Sound::Bell, false}};
    EXPECT_EQ(attempts, expected);
    EXPECT_EQ(fallbacks, 3);
}

TEST_F(CanberraDriver, ThemeSoundsPlayOnASilentDevice) {
    int fallbacks = 0;
    const QList<Attempt> attempts = playThree("alsa", "null", &fallbacks);
    const QList<Attempt> expected{
        {Sound::MessageArrived, true}, {Sound::Bell, true}, {Sound::Bell, true}};
    EXPECT_EQ(attempts, expected);
    EXPECT_EQ(fallbacks, 0);
}

} // namespace
} // namespace parvane::ui
