// What the start decides before Qt opens a display, from the command line and the environment.

#include "client/startup/commandline.h"
#include "client/startup/earlystart.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

// Follows each command line through to the decision: either an exit code with text for one of the
// two outputs, or no code and the server and platform to go on with. Help and version must work
// with no display variables, and "--bogus" is refused even where a display exists.
TEST(EarlyStart, HelpVersionAndRefusalEndWithoutADisplayOthersNeedOne) {
    struct Case {
        QStringList arguments; // after the program
        QStringList environment;
        // No value means the start goes on, which differs from 0, a start that ended well.
        std::optional<int> exitCode;
        bool printsOut;
        bool printsError;
        QStringList server;
        QByteArray platform;
    };
    const QStringList none;
    const QStringList x11{u"DISPLAY=:5"_s};
    // Both display servers are offered here, so the plain start asks for "xcb".
    const QStringList gnome{u"XDG_SESSION_TYPE=wayland"_s, u"WAYLAND_DISPLAY=wayland-0"_s,
                            u"DISPLAY=:0"_s};
    // "relay" without a display ends with ExitNoDisplay and hands on no server. "-display :3"
    // makes up for a missing DISPLAY. "-platform wayland" leaves the platform empty, since the
    // user's own choice is not repeated there.
    const Case cases[] = {
        {{u"--help"_s}, none, 0, true, false, {}, {}},
        {{u"--version"_s}, none, 0, true, false, {}, {}},
        {{u"--bogus"_s}, x11, ExitRefused, false, true, {}, {}},
        {{u"relay"_s}, none, ExitNoDisplay, false, true, {}, {}},
        {{u"relay"_s}, x11, std::nullopt, false, false, {u"relay"_s}, {}},
        {{}, gnome, std::nullopt, false, false, {}, "xcb"},
        {{u"-platform"_s, u"wayland"_s}, gnome, std::nullopt, false, false, {}, {}},
        {{u"-display"_s, u":3"_s, u"relay"_s}, none, std::nullopt, false, false, {u"relay"_s}, {}},
        {{u"-platform"_s, u"offscreen"_s}, none, std::nullopt, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        // An object made with InheritFromParent stores no variables itself, so lookups find just
        // the row's pairs.
        QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
        environment.clear();
        for (const QString& pair : c.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        const EarlyStart start =
            decideEarlyStart(QStringList{u"parvane"_s} + c.arguments, environment);
        const std::string shown = (c.arguments + c.environment).join(u' ').toStdString();
        EXPECT_EQ(start.exitCode, c.exitCode) << shown;
        EXPECT_EQ(!start.out.isEmpty(), c.printsOut) << shown;
        EXPECT_EQ(!start.error.isEmpty(), c.printsError) << shown;
        // What goes to stderr is one line.
        if (c.printsError) {
            // Exactly one, so the line is ended and no second one follows.
            EXPECT_EQ(start.error.count(u'\n'), 1) << shown;
        }
        EXPECT_EQ(start.serverArguments, c.server) << shown;
        EXPECT_EQ(start.platform, c.platform) << shown;
    }
}

// Without an address libdbus would launch a bus of its own that outlives the client.
TEST(EarlyStart, NoSessionBusIsLaunchedWhereTheLoginHasNone) {
    QTemporaryDir login;
    QLocalServer bus; // the login's bus socket
    // The socket has to exist under the name "bus" in the runtime directory for the second row to
    // find it. The server lives until the test ends, and being declared after the directory it
    // closes before that is removed.
    ASSERT_TRUE(bus.listen(login.filePath(u"bus"_s)));
    QTemporaryDir empty;
    struct Case {
        QString address;
        QString runtime;
        // The address the start should set; empty where the one already in the environment stands.
        QByteArray set;
    };
    // A given address wins even though the runtime directory has a socket. Without one, the socket
    // becomes "unix:path=" and its path; with no socket, or no runtime directory, the bus is
    // "disabled:".
    const Case cases[] = {
        {u"unix:path=/run/user/1000/bus"_s, login.path(), {}},
        {{}, login.path(), "unix:path=" + QFile::encodeName(login.filePath(u"bus"_s))},
        {{}, empty.path(), "disabled:"},
        {{}, {}, "disabled:"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        // With a display present, the start does not end early for lack of one.
        environment.insert(u"DISPLAY"_s, u":5"_s);
        // An empty field leaves the variable out altogether instead of setting it to nothing.
        if (!c.address.isEmpty())
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, c.address);
        if (!c.runtime.isEmpty())
            environment.insert(u"XDG_RUNTIME_DIR"_s, c.runtime);
        EXPECT_EQ(decideEarlyStart({u"parvane"_s}, environment).sessionBus, c.set)
            << c.runtime.toStdString();
    }
}

} // namespace
} // namespace parvane
