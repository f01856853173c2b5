#include "server/filerelay/greeting.h"

#include <gtest/gtest.h>

namespace parvane::files {
namespace {

using namespace channel;

TEST(Greeting, AnswersAClientWithTheEntryOrEndsTheChannel) {
    const QList<quint32> files{quint32(Capability::Files)};
    const struct {
        Hello hello;
        std::optional<ErrorCode> error;
    } cases[] = {
        {{ProtocolVersion, Role::Client, "\xC8\xE2\xE0\xED", files}, std::nullopt}, // "Иван"
        {{ProtocolVersion + 1, Role::Client, "Anna", files}, std::nullopt}, // a later client
        {{ProtocolVersion, Role::Client, "", {}}, std::nullopt},
        {{0, Role::Client, "Anna", files}, ErrorCode::UnsupportedVersion},
        {{ProtocolVersion, Role::Relay, "relay", files}, ErrorCode::Malformed},
    };
    for (const auto& c : cases) {
        const HelloAnswer answer = answerHello(c.hello, "pc1.corp");
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<ErrorMessage>(answer)) << c.hello.name.constData();
            EXPECT_EQ(std::get<ErrorMessage>(answer).code, *c.error);
            EXPECT_TRUE(std::get<ErrorMessage>(answer).id.isNull()) << "the channel's error";
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Hello>(answer)) << c.hello.name.constData();
        const Hello& hello = std::get<Hello>(answer);
        EXPECT_EQ(hello.version, ProtocolVersion);
        EXPECT_EQ(hello.role, Role::Relay);
        EXPECT_EQ(hello.name, c.hello.name + " (pc1.corp)");
        EXPECT_TRUE(hello.can(Capability::Files));
    }
}

} // namespace
} // namespace parvane::files
