// Files for the client's windows: the channel on its own thread follows the session's server,
// keeps the relay's key in the settings, and takes a changed key only once the user accepts it.

#include "client/core/fileservice.h"
#include "tests/client/transfers/channelrelay.h"
#include "tests/support/sessiontestbed.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using State = transfers::ChannelStatus::State;
using test::printed;
using test::waitUntil;

// Runs a FileService against a ChannelRelay inside a session test bed and follows the relay key it
// keeps in the settings file. startWith depends on its order: the relay comes first because its
// port goes into the options, the service needs the session built, and the session starts last.
// The test goes through this twice over the same settings, so the key kept in the first run meets
// another identity in the second.
class FileServiceTest : public testing::Test, protected test::SessionTestBed {
protected:
    std::unique_ptr<FileService> startWith(const identity::RelayIdentity& key) {
        relay = std::make_unique<test::ChannelRelay>(dir.filePath(QStringLiteral("spool")), key);
        buildSession();
        FileServiceOptions options;
        options.downloads = dir.filePath(QStringLiteral("downloads"));
        options.channelPort = relay->port();
        options.timings.firstRetry = 20ms;
        options.timings.longestRetry = 100ms;
        auto files = std::make_unique<FileService>(*session, options);
        session->start();
        return files;
    }
    // On a timeout this returns Connecting, so the caller's own comparison fails too.
    static State settled(const FileService& files) {
        EXPECT_TRUE(waitUntil([&] { return files.status().state != State::Connecting; }));
        return files.status().state;
    }
    // Builds a store for each call, so the answer comes from the file.
    QString keptKey() const { return readFileSettings(SettingsStore(settingsPath())).relayKey; }

    identity::RelayIdentity keyA = test::makeRelayIdentity(dir.filePath(QStringLiteral("a")));
    identity::RelayIdentity keyB = test::makeRelayIdentity(dir.filePath(QStringLiteral("b")));
    std::unique_ptr<test::ChannelRelay> relay;
};

TEST_F(FileServiceTest, KeepsTheFirstKeyAndRefusesAnotherUntilAccepted) {
    auto files = startWith(keyA);
    EXPECT_EQ(settled(*files), State::Ready);
    EXPECT_TRUE(waitUntil([&] { return !keptKey().isEmpty(); }));
    EXPECT_EQ(keptKey(), printed(keyA));
    EXPECT_EQ(relay->relay().spool().counters(), spool::SpoolCounters{});
    // The service was built on *session, so it goes before startWith builds another session.
    files.reset();
    session->close();

    // The relay comes back with another key.
    files = startWith(keyB);
    ASSERT_EQ(settled(*files), State::KeyChanged);
    EXPECT_EQ(files->status().trustedFingerprint, printed(keyA));
    EXPECT_EQ(files->status().offeredFingerprint, printed(keyB));
    // Being offered keyB has not overwritten the kept key; that waits for acceptChangedKey.
    EXPECT_EQ(keptKey(), printed(keyA));
    files->acceptChangedKey();
    EXPECT_TRUE(waitUntil([&] { return files->status().state == State::Ready; }));
    EXPECT_TRUE(waitUntil([&] { return keptKey() == printed(keyB); }));
}

} // namespace
} // namespace parvane
