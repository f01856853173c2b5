// The sound player against libcanberra's real drivers: ALSA's silent "null" device plays, a
// driver that does not exist falls back to the bell, once for each sound, in order.

#include "client/ui/canberrasoundplayer.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

struct Attempt {
    Sound sound;
    bool played;
    bool operator==(const Attempt&) const = default;
};

// libcanberra reads its driver and device from the environment when it opens.
class CanberraDriver : public testing::Test {
protected:
    void TearDown() override {
        qunsetenv("CANBERRA_DRIVER");
        qunsetenv("CANBERRA_DEVICE");
    }
};

TEST_F(CanberraDriver, ThemeSoundsPlayWhereADevicePlaysThemElseEachFallsBackInOrder) {
    struct Case {
        const char* driver;
        const char* device;
        bool played;
    };
    const Case cases[] = {
        {"alsa", "null", true}, // ALSA's silent device
        {"parvane-no-such-driver", "", false},
    };
    for (const Case& c : cases) {
        qputenv("CANBERRA_DRIVER", c.driver);
        qputenv("CANBERRA_DEVICE", c.device);
        int fallbacks = 0;
        QList<Attempt> attempts;
        CanberraSoundPlayer player([&fallbacks] { ++fallbacks; });
        QObject::connect(&player, &CanberraSoundPlayer::attempted, [&](Sound sound, bool played) {
            attempts.append({sound, played});
        });
        player.play(Sound::MessageArrived);
        player.play(Sound::Bell);
        player.play(Sound::Bell);
        ASSERT_TRUE(test::waitUntil([&] { return attempts.size() == 3; })) << c.driver;
        const QList<Attempt> expected{
            {Sound::MessageArrived, c.played}, {Sound::Bell, c.played}, {Sound::Bell, c.played}};
        EXPECT_EQ(attempts, expected) << c.driver;
        EXPECT_EQ(fallbacks, c.played ? 0 : 3) << c.driver;
    }
}

} // namespace
} // namespace parvane::ui
