/*
 * Checks how long a cached peer name is reused, when it is looked up again and what happens to a
 * lookup that outlives the cache. The lookups stay open until a test calls answerAll(), so asked()
 * shows exactly which questions the cache passed on and which it answered itself. Time is steered
 * by the keep option and, where the stages of expiry matter, by a clock the test moves.
 */
#include "net/peernamecache.h"

#include "tests/support/manuallookups.h"

#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

QHostAddress address(int last) {
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(last));
}

TEST(PeerNameCache, EveryAnswerIsKeptAWhile) {
    test::ManualPeerNames lookups;
    PeerNameCache names(lookups, {.keep = 60s});
    std::vector<QByteArray> answers;
    const auto ask = [&](int last) {
        names.lookup(address(last), [&](const QByteArray& name) { answers.push_back(name); });
    };
    ask(7);
    ask(8);
    EXPECT_TRUE(answers.empty());
    lookups.answerAll("pc-7"); // a name for both: the cache keeps what it is told
    ask(7);
    ask(8);
    // Two of the four answers waited for answerAll() and two came from the cache, so the count of
    // lookups stays at two.
    EXPECT_EQ(answers, (std::vector<QByteArray>(4, "pc-7")));
    EXPECT_EQ(lookups.asked(), 2) << "kept: answered at once";

    ask(9);
    lookups.answerAll({}); // no name is an answer too
    ask(9);
    EXPECT_EQ(answers.back(), QByteArray());
    EXPECT_EQ(lookups.asked(), 3);
}

TEST(PeerNameCache, AnExpiredAnswerIsLookedUpAgain) {
    test::ManualPeerNames lookups;
    // With nothing kept, an answer has expired by the next question, and there is no span in which
    // the old one could still be given.
    PeerNameCache names(lookups, {.keep = 0ms});
    int answered = 0;
    names.lookup(address(1), [&](const QByteArray&) { ++answered; });
    lookups.answerAll("pc-1");
    names.lookup(address(1), [&](const QByteArray&) { ++answered; });
    lookups.answerAll("pc-1");
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(lookups.asked(), 2);
}

TEST(PeerNameCache, ALatelyExpiredAnswerIsGivenAtOnceWhileOneLookupRefreshesIt) {
    test::ManualPeerNames lookups;
    PeerNameCache::Clock::time_point now{};
    PeerNameCache names(lookups, {.keep = 1s, .now = [&] { return now; }});
    std::vector<QByteArray> answers;
    const auto ask = [&] {
        names.lookup(address(2), [&](const QByteArray& name) { answers.push_back(name); });
    };
    ask();
    lookups.answerAll("pc-2");
    // The answer from 0 s is fresh until 1 s and may still be given until 2 s. At 1.05 s both
    // questions get the old name, and the second must not start another refresh while the first is
    // under way.
    now += 1050ms; // past the time it is reused, within as long again
    ask();
    ask();
    EXPECT_EQ(answers, (std::vector<QByteArray>(3, "pc-2"))) << "given at once";
    EXPECT_EQ(lookups.asked(), 2) << "one refresh";
    lookups.answerAll("pc-2-renamed");
    ask();
    EXPECT_EQ(answers.back(), "pc-2-renamed");
    EXPECT_EQ(lookups.asked(), 2);

    // The renamed answer dates from 1.05 s, so at 3.051 s it is 2.001 s old and no longer given:
    // answers stays at four while the third lookup is open.
    now += 2001ms; // past as long again: the answer waits for a lookup
    ask();
    EXPECT_EQ(answers.size(), 4u);
    EXPECT_EQ(lookups.asked(), 3);
}

TEST(PeerNameCache, AnswersAfterItsEndGoNowhere) {
    test::ManualPeerNames lookups;
    auto names = std::make_unique<PeerNameCache>(lookups, PeerNameCache::Options{});
    bool called = false;
    names->lookup(address(3), [&](const QByteArray&) { called = true; });
    // The lookup is still open here, so its answer arrives after the cache is gone and must not
    // reach the callback.
    names.reset();
    lookups.answerAll("pc-3");
    EXPECT_FALSE(called);
}

} // namespace
