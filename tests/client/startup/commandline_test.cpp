// The command line as the client reads it before anything else.

#include "client/startup/commandline.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

using Action = CommandLine::Action;

// Every row is parsed behind a program name, because parseCommandLine takes the whole list,
// program first. Options count wherever they stand: "relay --help" gives ShowHelp and still keeps
// "relay" as the server.
TEST(CommandLine, OptionsDecideTheStartAndTheFirstOtherArgumentIsTheServer) {
    struct Case {
        QStringList arguments; // after the program
        Action action;
        // An empty argument is not the same as none: one gives a list holding an empty string, the
        // other an empty list.
        QStringList server;
        QString platform;
    };
    // Up to "--" a leading "-" marks an option; behind it "--port" is taken as a server. The value
    // after "-platform", "-session" or "-display" goes with its option, so "-display :1 relay"
    // leaves only "relay".
    const Case cases[] = {
        {{}, Action::Run, {}, {}},
        {{u"relay.office"_s}, Action::Run, {u"relay.office"_s}, {}},
        {{u""_s}, Action::Run, {u""_s}, {}}, // an empty server: the default, later
        {{u"--help"_s}, Action::ShowHelp, {}, {}},
        {{u"-h"_s}, Action::ShowHelp, {}, {}},
        {{u"relay"_s, u"--help"_s}, Action::ShowHelp, {u"relay"_s}, {}},
        {{u"--version"_s}, Action::ShowVersion, {}, {}},
        {{u"-v"_s}, Action::ShowVersion, {}, {}},
        // After "--" a server's name may start with "-".
        {{u"--"_s, u"--port"_s}, Action::Run, {u"--port"_s}, {}},
        // Qt's own options stay Qt's, with their values.
        {{u"-platform"_s, u"offscreen"_s, u"relay"_s}, Action::Run, {u"relay"_s}, u"offscreen"_s},
        {{u"--platform=xcb"_s}, Action::Run, {}, u"xcb"_s},
        {{u"-session"_s, u"1234abcd"_s, u"-reverse"_s}, Action::Run, {}, {}},
        {{u"-display"_s, u":1"_s, u"relay"_s}, Action::Run, {u"relay"_s}, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(QStringList{u"parvane"_s} + c.arguments);
        const QString shown = c.arguments.join(u' ');
        EXPECT_EQ(line.action, c.action) << shown.toStdString();
        EXPECT_EQ(line.serverArguments, c.server) << shown.toStdString();
        EXPECT_EQ(line.platform, c.platform) << shown.toStdString();
    }
}

TEST(CommandLine, UnknownOptionOrMissingValueIsRefusedWithOneLineNamingIt) {
    struct Case {
        QStringList arguments;
        // An unknown option must appear in guillemets as it was typed; for the missing value the
        // bare word "platform" is enough.
        QString named;
    };
    const Case cases[] = {
        {{u"--bogus"_s}, u"«--bogus»"_s},
        {{u"relay"_s, u"-x"_s}, u"«-x»"_s},
        {{u"--port"_s, u"50140"_s}, u"«--port»"_s}, // never saved as the server
        {{u"-platform"_s}, u"platform"_s},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(QStringList{u"parvane"_s} + c.arguments);
        EXPECT_EQ(line.action, Action::Refuse) << c.named.toStdString();
        EXPECT_TRUE(line.error.contains(c.named)) << line.error.toStdString();
        // The message carries no line end of its own.
        EXPECT_FALSE(line.error.contains(u'\n')) << line.error.toStdString();
        // Refusal drops the server even when it came first, as in "relay -x".
        EXPECT_TRUE(line.serverArguments.isEmpty());
    }
}

} // namespace
} // namespace parvane
