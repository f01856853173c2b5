#include "server/registry.h"

#include "tests/server/printers.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(Registry, KeepsEntriesInOrderWithoutRegardToCase) {
    Registry registry;
    for (const char* entry : {"bob (pc2)", "Alice (pc1)", "carol (pc3)", " (pc4)", "Boris (pc5)",
                              "\xE0\xED\xFF (pc6)", "\xC1\xEE\xF0\xE8\xF1 (pc7)"}) // "аня", "Борис"
        registry.insert(entry);
    const QByteArrayList expected{" (pc4)",
                                  "Alice (pc1)",
                                  "bob (pc2)",
                                  "Boris (pc5)",
                                  "carol (pc3)",
                                  "\xE0\xED\xFF (pc6)",
                                  "\xC1\xEE\xF0\xE8\xF1 (pc7)"};
    EXPECT_EQ(registry.entries(), expected);
}

TEST(Registry, FindsWithoutRegardToCaseInBothAlphabets) {
    Registry registry;
    registry.insert("Alice (pc1)");
    registry.insert("\xC8\xE2\xE0\xED (pc2)"); // "Иван"
    registry.insert("Zed (pc3)");
    EXPECT_EQ(registry.find("ALICE (PC1)"), 0);
    EXPECT_EQ(registry.find("\xE8\xC2\xC0\xCD (PC2)"), 2); // "иВАН"
    EXPECT_EQ(registry.find("zed (pc3)"), 1);
    EXPECT_EQ(registry.find("Alice (pc1) "), -1);
    EXPECT_EQ(registry.find(""), -1);

    const quint64 before = registry.revision();
    registry.removeAt(0);
    EXPECT_EQ(registry.find("alice (pc1)"), -1);
    EXPECT_EQ(registry.find("zed (pc3)"), 0);
    EXPECT_GT(registry.revision(), before);
}

} // namespace
} // namespace parvane
