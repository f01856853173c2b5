// The window system the client asks Qt for, and whether there is one, from the environment.

#include "client/core/desktopentry.h"
#include "client/startup/displayplatform.h"

#include <QFile>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using namespace Qt::StringLiterals;

// Starts from an empty environment, so the machine running the tests has no influence. Only the
// first "=" splits, so a value may hold more of them, and "DISPLAY=" gives a variable that is
// present but empty.
QProcessEnvironment environment(const QStringList& assignments) {
    QProcessEnvironment result;
    for (const QString& assignment : assignments)
        result.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return result;
}

struct Case {
    QStringList environment;
    QString platformOption;
    bool display;
    // Empty means there is nothing to ask Qt for: either the session is not Wayland, no display
    // was found, or the user has already chosen.
    QByteArray preferred;
};

TEST(DisplayPlatform, WaylandSessionsUseXWaylandWhereItIsElseWaylandUnlessTheUserChose) {
    // WAYLAND_DISPLAY alone is enough to mark a Wayland session, while XDG_SESSION_TYPE alone
    // promises no display. A chosen platform needs its own server: xcb with only WAYLAND_DISPLAY
    // set has none. The option outweighs the variable, so xcb in the environment with "-platform
    // offscreen" needs no server at all.
    const Case cases[] = {
        {{}, {}, false, {}},
        {{u"DISPLAY=:0"_s}, {}, true, {}},
        {{u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=x11"_s}, {}, true, {}},
        {{u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=wayland"_s}, {}, true, "xcb"_ba},
        {{u"DISPLAY=:0"_s, u"WAYLAND_DISPLAY=wayland-0"_s}, {}, true, "xcb"_ba},
        {{u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s},
         {},
         true,
         "wayland"_ba}, // no XWayland: natively
        {{u"WAYLAND_DISPLAY=wayland-0"_s}, {}, true, "wayland"_ba},
        {{u"XDG_SESSION_TYPE=wayland"_s}, {}, false, {}},
        {{u"DISPLAY="_s}, {}, false, {}}, // empty is unset
        // The user's choice stands.
        {{u"DISPLAY=:0"_s, u"WAYLAND_DISPLAY=w"_s, u"QT_QPA_PLATFORM=wayland"_s}, {}, true, {}},
        {{u"DISPLAY=:0"_s, u"WAYLAND_DISPLAY=w"_s}, u"wayland"_s, true, {}},
        {{u"QT_QPA_PLATFORM=xcb"_s, u"WAYLAND_DISPLAY=w"_s}, {}, false, {}},
        {{u"QT_QPA_PLATFORM=wayland;xcb"_s, u"DISPLAY=:0"_s}, {}, true, {}},
        {{u"QT_QPA_PLATFORM=xcb:nograb"_s, u"DISPLAY=:0"_s}, {}, true, {}},
        // No display server needed.
        {{u"QT_QPA_PLATFORM=offscreen"_s}, {}, true, {}},
        {{}, u"minimal"_s, true, {}},
        {{u"QT_QPA_PLATFORM=xcb"_s}, u"offscreen"_s, true, {}},
    };
    for (const Case& c : cases) {
        const QProcessEnvironment env = environment(c.environment);
        const std::string shown =
            (c.environment.join(u' ') + u" -platform "_s + c.platformOption).toStdString();
        EXPECT_EQ(displayAvailable(env, c.platformOption), c.display) << shown;
        EXPECT_EQ(preferredPlatform(env, c.platformOption), c.preferred) << shown;
    }
}

// The constant holds the name without its suffix. Renaming either it or the file under packaging
// alone makes this fail.
TEST(DisplayPlatform, TheDesktopFileNameIsTheInstalledEntrys) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(PARVANE_SOURCE_DIR "/packaging/") +
                              QString::fromLatin1(DesktopFileName) + QStringLiteral(".desktop")));
}

} // namespace
} // namespace parvane
