/*
 * Exercises a sorted list of users written as "name (host)": the order it keeps, the lookup of
 * whole entries and the search for entries containing a bracketed host. Entries go in unsorted,
 * and the tests then compare positions or contents. The bracket search is checked against a plain
 * scan of the same registry, before and after removals.
 */
#include "server/registry.h"

#include "tests/server/printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace parvane {
namespace {

TEST(Registry, KeepsEntriesInOrderWithoutRegardToCase) {
    Registry registry;
    for (const char* entry : {"bob (pc2)", "Alice (pc1)", "carol (pc3)", " (pc4)", "Boris (pc5)",
                              "\xE0\xED\xFF (pc6)", "\xC1\xEE\xF0\xE8\xF1 (pc7)"}) // "аня", "Борис"
        registry.insert(entry);
    // A space sorts before letters, so the entry with an empty name comes first. Folding decides
    // the Cyrillic pair: byte 0xE0 is greater than 0xC1, yet "аня" precedes "Борис".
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
    // The sorted positions are Alice 0, Zed 1 and the Cyrillic entry 2, although Zed was inserted
    // last.
    EXPECT_EQ(registry.find("ALICE (PC1)"), 0);
    EXPECT_EQ(registry.find("\xE8\xC2\xC0\xCD (PC2)"), 2); // "иВАН"
    EXPECT_EQ(registry.find("zed (pc3)"), 1);
    // The whole entry has to match, so one trailing space is enough to miss.
    EXPECT_EQ(registry.find("Alice (pc1) "), -1);
    EXPECT_EQ(registry.find(""), -1);

    const quint64 before = registry.revision();
    registry.removeAt(0);
    EXPECT_EQ(registry.find("alice (pc1)"), -1);
    // Removing index 0 moves Zed from 1 to 0, so an index found before a removal must not be
    // reused.
    EXPECT_EQ(registry.find("zed (pc3)"), 0);
    EXPECT_GT(registry.revision(), before);
}

// Which entries contain a host in brackets, anywhere in them: the same answer as looking
// through every entry, also for entries with several brackets or none, and after removals.
TEST(Registry, FindsTheEntriesThatContainABracketedHost) {
    const QByteArrayList entries{"Ann (pc1)",       "Bob (pc1)",   "Carl (PC1)",  "Dan (pc12)",
                                 "Eve (pc1) (pc2)", "(pc1)",       "Fay (b) (c)", "Gus )pc1(",
                                 "Hal (pc2",        "Ivy (pc1) x", "Joe ((pc1))", "Kim"};
    Registry registry;
    for (const QByteArray& entry : entries)
        registry.insert(entry);
    const auto found = [&](const QByteArray& text) {
        QByteArrayList list = registry.containing(text);
        // Only the set of matches is under test, so both lists are sorted before they are
        // compared.
        std::sort(list.begin(), list.end());
        return list;
    };
    const auto byLooking = [&](const QByteArray& text) {
        QByteArrayList list;
        for (const QByteArray& entry : registry.entries()) {
            if (entry.contains(text))
                list.append(entry);
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    const QByteArrayList texts{"(pc1)",       "(PC1)",   "(pc2)", "(pc12)",   "(b) (c)",
                               "(pc1) (pc2)", "((pc1))", "(c)",   "(nobody)", "()"};
    for (const QByteArray& text : texts)
        EXPECT_EQ(found(text), byLooking(text)) << text.constData();
    // Ann, Bob, Eve, "(pc1)", Ivy and Joe match. "Carl (PC1)" does not, since this search heeds
    // case, unlike find().
    EXPECT_EQ(found("(pc1)").size(), 6);

    // The index is looked up afresh for each removal because the previous one may have shifted it.
    for (const QByteArray entry : {"Bob (pc1)", "Eve (pc1) (pc2)", "Kim", "(pc1)"})
        registry.removeAt(registry.find(entry));
    for (const QByteArray& text : texts)
        EXPECT_EQ(found(text), byLooking(text)) << text.constData() << " after removals";
    EXPECT_EQ(found("(pc1)"), (QByteArrayList{"Ann (pc1)", "Ivy (pc1) x", "Joe ((pc1))"}));
}

} // namespace
} // namespace parvane
