/*
 * Checks which host texts resolve to an address and which give none, first over a table against a
 * fake resolver that knows two names, then against the system's own resolver. Texts that begin
 * with a digit are the main case: they are read as an address or refused.
 */
#include "net/resolver.h"
#include "tests/support/fakeresolver.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

struct ResolveCase {
    QByteArray host;
    std::optional<QHostAddress> address;
};

class ResolveRules : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRules, DigitRuleAndNames) {
    test::FakeResolver resolver;
    resolver.add("server", QHostAddress(QStringLiteral("198.18.0.1")));
    resolver.add("1server", QHostAddress(QStringLiteral("198.18.0.2"))); // must never be looked up
    EXPECT_EQ(resolver.resolve(GetParam().host), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveRules,
    testing::Values(ResolveCase{"server", QHostAddress(QStringLiteral("198.18.0.1"))},
                    ResolveCase{"1server", std::nullopt}, ResolveCase{"", std::nullopt},
                    ResolveCase{"10.1.2.3", QHostAddress(QStringLiteral("10.1.2.3"))},
                    ResolveCase{"10.1.2", std::nullopt}, ResolveCase{"300.1.2.3", std::nullopt},
                    ResolveCase{"unknown", std::nullopt},
                    ResolveCase{QByteArray("server\0x", 8), std::nullopt}));

TEST(SystemResolver, LoopbackHasANameAndNumbersAreNotLookedUp) {
    SystemResolver resolver;
    EXPECT_EQ(resolver.resolve("127.0.0.1"), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(resolver.resolve("localhost"), QHostAddress(QHostAddress::LocalHost));
    // What the name is depends on the machine, so only its presence is checked.
    const QByteArray name = resolver.reverseLookup(QHostAddress::LocalHost);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, "127.0.0.1"); // an address without a name gives the empty text instead
}

} // namespace
