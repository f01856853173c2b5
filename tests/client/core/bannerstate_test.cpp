// Which banners show as the health of the link and of the client's own parts changes.

#include "client/core/bannerstate.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

// The ports banner starts visible because no user has been listed yet; the others wait for an
// event.
TEST(BannerState, StartsWithOnlyThePortsBannerAndNoFailedServer) {
    const BannerState banners;
    EXPECT_FALSE(banners.isVisible(Banner::ServerUnreachable));
    EXPECT_FALSE(banners.isVisible(Banner::SettingsUnsaved));
    EXPECT_FALSE(banners.isVisible(Banner::DefaultName));
    EXPECT_TRUE(banners.isVisible(Banner::PortsClosed));
    EXPECT_FALSE(banners.isVisible(Banner::ServerSilent));
    EXPECT_FALSE(banners.isVisible(Banner::ListenerFailed));
    EXPECT_FALSE(banners.unreachableServer());
}

// A success only hides the banner: after "other" succeeds, the recorded name is still the empty
// one from the failure before it.
TEST(BannerState, ServerBannerNamesTheLastFailedServerAndKeepsTheNameWhileHidden) {
    BannerState banners;
    banners.requestEnded(false, "relay");
    EXPECT_TRUE(banners.isVisible(Banner::ServerUnreachable));
    EXPECT_EQ(banners.unreachableServer(), QByteArray("relay"));
    // An empty name is recorded like any other, so it replaces "relay" rather than leaving it.
    banners.requestEnded(false, QByteArray());
    EXPECT_EQ(banners.unreachableServer(), QByteArray());
    banners.requestEnded(true, "other");
    EXPECT_FALSE(banners.isVisible(Banner::ServerUnreachable));
    EXPECT_EQ(banners.unreachableServer(), QByteArray());
}

TEST(BannerState, UserListsHideTheSilentServerAndShowThePortsBannerExactlyWhileEmpty) {
    BannerState banners;
    banners.watchdogFired();
    EXPECT_TRUE(banners.isVisible(Banner::ServerSilent));
    // Even a list of no users proves that the server answers, so the silence banner goes while the
    // ports banner stays.
    banners.userListReplaced(0);
    EXPECT_FALSE(banners.isVisible(Banner::ServerSilent));
    EXPECT_TRUE(banners.isVisible(Banner::PortsClosed));
    banners.userListReplaced(3);
    EXPECT_FALSE(banners.isVisible(Banner::PortsClosed));
    banners.userListReplaced(0);
    EXPECT_TRUE(banners.isVisible(Banner::PortsClosed));
}

// The banner goes when the next save starts, without waiting for its outcome; a further failure
// would have to show it again.
TEST(BannerState, SettingsBannerShowsOnAFailedSaveUntilTheNextSaveStarts) {
    BannerState banners;
    banners.saveStarted();
    banners.saveFailed();
    EXPECT_TRUE(banners.isVisible(Banner::SettingsUnsaved));
    banners.saveStarted();
    EXPECT_FALSE(banners.isVisible(Banner::SettingsUnsaved));
}

TEST(BannerState, AListenerFailureStaysWithItsPort) {
    BannerState banners;
    banners.listenFailed(50139);
    EXPECT_TRUE(banners.isVisible(Banner::ListenerFailed));
    EXPECT_EQ(banners.listenerPort(), 50139);
    // Neither a filled user list nor a successful request says anything about the listening port,
    // so these two must leave the banner alone.
    banners.userListReplaced(2);
    banners.requestEnded(true, "relay");
    EXPECT_TRUE(banners.isVisible(Banner::ListenerFailed));
}

} // namespace
} // namespace parvane
