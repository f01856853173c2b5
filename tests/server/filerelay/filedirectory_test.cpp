#include "server/filerelay/filedirectory.h"

#include <gtest/gtest.h>

namespace parvane::files {
namespace {

using spool::Reach;

TEST(FileDirectory, FindsTheEntryOfAComputerFromTheRegistrysCopy) {
    FileDirectory directory;
    directory.setEntries({"Anna (pc1.corp)", "Boris (PC2.corp)", "x (pc3) (pc4)", " ()"});
    EXPECT_EQ(directory.registeredEntry("pc1.corp"), "Anna (pc1.corp)");
    EXPECT_EQ(directory.registeredEntry("PC2.corp"), "Boris (PC2.corp)");
    // Hosts are compared exactly, as the relay's one-entry-per-host rule does.
    EXPECT_EQ(directory.registeredEntry("pc2.corp"), QByteArray());
    // A nickname with brackets of its own names no other computer.
    EXPECT_EQ(directory.registeredEntry("pc3"), QByteArray());
    EXPECT_EQ(directory.registeredEntry("pc4"), QByteArray());
    EXPECT_EQ(directory.registeredEntry(""), QByteArray()) << "a computer without a name";

    directory.setEntries({"Vera (pc1.corp)"});
    EXPECT_EQ(directory.registeredEntry("pc1.corp"), "Vera (pc1.corp)");
    EXPECT_EQ(directory.registeredEntry("PC2.corp"), QByteArray()) << "gone from the registry";
}

TEST(FileDirectory, ReachFollowsTheChannelAndWhatEachComputerSaid) {
    FileDirectory directory;
    directory.joined("pc1", true);
    directory.joined("pc2", true);
    directory.left("pc2");
    directory.joined("pc3", false); // on the channel, but takes no files
    directory.joined("pc4", true);
    directory.joined("pc4", true); // a second connection of the same computer
    directory.left("pc4");

    const struct {
        QByteArray entry;
        Reach reach;
    } cases[] = {
        {"Anna (pc1)", Reach::OnChannel}, {"Boris (pc2)", Reach::Away},
        {"Vera (pc3)", Reach::NoChannel}, {"Gleb (pc4)", Reach::OnChannel},
        {"Oleg (pc5)", Reach::NoChannel}, // never heard of: an original client
        {"no host", Reach::NoChannel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory.reach(c.entry), c.reach) << c.entry.constData();

    // An older program on the same computer takes its place.
    directory.joined("pc2", false);
    EXPECT_EQ(directory.reach("Boris (pc2)"), Reach::NoChannel);
}

TEST(FileDirectory, KnownComputersAreBoundedSavedAndReadBack) {
    FileDirectory directory(3);
    EXPECT_TRUE(directory.joined("pc1", true));
    EXPECT_FALSE(directory.joined("pc1", true)) << "known already: nothing to save";
    EXPECT_TRUE(directory.joined("pc2", true));
    EXPECT_TRUE(directory.joined("pc3", true));
    EXPECT_FALSE(directory.joined("", true));
    EXPECT_FALSE(directory.joined("bad\nhost", true));
    EXPECT_TRUE(directory.joined("pc1", false)) << "forgotten";
    EXPECT_TRUE(directory.joined("pc4", true));
    EXPECT_TRUE(directory.joined("pc5", true)); // the one heard from longest ago goes
    EXPECT_EQ(directory.knownHosts(), (QByteArrayList{"pc3", "pc4", "pc5"}));

    FileDirectory restarted(3);
    restarted.setKnownHosts(decodeHosts(encodeHosts(directory.knownHosts()) + "\n\npc3\npc6\n"));
    EXPECT_EQ(restarted.knownHosts(), (QByteArrayList{"pc4", "pc5", "pc6"}));
    EXPECT_EQ(restarted.reach("Anna (pc5)"), Reach::Away);
}

} // namespace
} // namespace parvane::files
