// The short memory of the addresses of the hosts that send requests.

#include "net/hostaddresscache.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

using Address = std::optional<QHostAddress>;
const QHostAddress First(QStringLiteral("127.0.4.1"));
const QHostAddress Second(QStringLiteral("127.0.4.2"));

// A lookup that answers when the test says so, counting what it was asked.
class HeldLookup final : public AddressLookup {
public:
    // Holds the callback instead of calling it, so that a test decides how much time passes
    // between question and answer.
    void lookup(const QByteArray& host, Answer answer) override {
        asked.push_back(host);
        held.push_back({host, std::move(answer)});
    }
    void answerAll(const Address& address) {
        // The list is moved out first because an answer may start another lookup, which would
        // append to it during the walk.
        auto answers = std::move(held);
        held.clear();
        for (auto& [host, answer] : answers)
            answer(address);
    }
    std::vector<QByteArray> asked;
    std::vector<std::pair<QByteArray, Answer>> held;
};

class HostAddressCacheTest : public testing::Test {
protected:
    // An address lives 90 s and is refreshed at most once a second. Time comes from the test's own
    // clock, so it passes only when a test moves it.
    HostAddressCacheTest()
        : cache(inner, {90s, 1s, [this] { return now; }}) {}

    // The answer when given at once, else 0.0.0.0.
    Address lookUp(const QByteArray& host) {
        // Shared with the callback, which may be held and called after this function has returned.
        // The marker differs from nullopt, which is a real answer: no address.
        auto result = std::make_shared<Address>(QHostAddress(QStringLiteral("0.0.0.0")));
        cache.lookup(host, [result](const Address& a) { *result = a; });
        return *result;
    }

    // The lookup and the clock value are declared before the cache that uses them, so they are
    // built first and destroyed last.
    HeldLookup inner;
    HostAddressCache::Clock::time_point now{};
    HostAddressCache cache;
};

TEST_F(HostAddressCacheTest, ARequestsHostIsLookedUpOnceAndThenAnsweredAtOnce) {
    cache.refresh("pc1");
    cache.refresh("pc1"); // the lookup under way is not repeated
    ASSERT_EQ(inner.asked.size(), 1u);
    inner.answerAll(First);
    now += 30s;
    EXPECT_EQ(lookUp("pc1"), First);
    EXPECT_EQ(inner.asked.size(), 1u);
}

TEST_F(HostAddressCacheTest, RequestsRefreshTheAddressAtMostOnceASecond) {
    cache.refresh("pc1");
    inner.answerAll(First);
    now += 500ms;
    cache.refresh("pc1");
    EXPECT_EQ(inner.asked.size(), 1u);
    // Now 1.5 s have passed since the first lookup, so a refresh is allowed again.
    now += 1s;
    cache.refresh("pc1");
    ASSERT_EQ(inner.asked.size(), 2u);
    EXPECT_EQ(lookUp("pc1"), First) << "the old address serves while the new one is looked up";
    inner.answerAll(Second);
    EXPECT_EQ(lookUp("pc1"), Second);
}

TEST_F(HostAddressCacheTest, AnExpiredAddressIsLookedUpAgainBeforeUse) {
    cache.refresh("pc1");
    inner.answerAll(First);
    now += 91s;
    std::vector<Address> answers;
    cache.lookup("pc1", [&](const Address& a) { answers.push_back(a); });
    cache.lookup("pc1", [&](const Address& a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(inner.asked.size(), 2u) << "both wait for one lookup";
    // The failure reaches both callers; the expired address is not given in its place.
    inner.answerAll(std::nullopt);
    EXPECT_EQ(answers, (std::vector<Address>{std::nullopt, std::nullopt}));
}

TEST_F(HostAddressCacheTest, HostsNoRequestNamedAreNotKept) {
    // No refresh() named this host, so its answer is passed on without being stored and the next
    // call asks again.
    lookUp("stranger");
    inner.answerAll(First);
    lookUp("stranger");
    EXPECT_EQ(inner.asked.size(), 2u);
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(HostAddressCacheTest, ForgetsHostsSilentForALifetime) {
    cache.refresh("pc1");
    cache.refresh("pc2");
    inner.answerAll(First);
    now += 60s;
    cache.refresh("pc2");
    inner.answerAll(First);
    now += 40s;
    // At 100 s the address of pc1 is 100 s old and past its 90 s, while that of pc2, renewed at 60
    // s, is only 40 s old.
    cache.forgetExpired();
    EXPECT_EQ(cache.size(), 1);
    lookUp("pc1");
    EXPECT_EQ(inner.asked.back(), "pc1") << "looked up anew";
}

} // namespace
