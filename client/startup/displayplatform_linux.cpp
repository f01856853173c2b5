/*
 * Judges from environment variables alone which display servers are within reach; no connection is
 * tried. Both public functions first settle whether the user named a platform, the option coming
 * before the variable. With a name, the first function checks the display that platform needs, and
 * the second leaves the choice alone. Without one, both go by the X11 and Wayland variables.
 */
#include "client/startup/displayplatform.h"

#include <QStringList>

namespace parvane {

namespace {

// A variable set to an empty string counts as not set.
bool isSet(const QProcessEnvironment& environment, const char* name) {
    return !environment.value(QString::fromLatin1(name)).isEmpty();
}

bool hasX11(const QProcessEnvironment& environment) {
    return isSet(environment, "DISPLAY");
}

bool hasWayland(const QProcessEnvironment& environment) {
    return isSet(environment, "WAYLAND_DISPLAY") || isSet(environment, "WAYLAND_SOCKET");
}

// "xcb:arguments" names the platform "xcb".
bool platformHasDisplay(const QProcessEnvironment& environment, const QString& platform) {
    const QString name = platform.section(u':', 0, 0).trimmed();
    if (name == QStringLiteral("xcb"))
        return hasX11(environment);
    // The prefix also covers variants such as "wayland-egl".
    if (name.startsWith(QStringLiteral("wayland")))
        return hasWayland(environment);
    return !name.isEmpty();
}

QString chosenPlatform(const QProcessEnvironment& environment, const QString& platformOption) {
    return platformOption.isEmpty() ? environment.value(QStringLiteral("QT_QPA_PLATFORM"))
                                    : platformOption;
}

} // namespace

bool displayAvailable(const QProcessEnvironment& environment, const QString& platformOption) {
    const QString chosen = chosenPlatform(environment, platformOption);
    if (chosen.isEmpty())
        return hasX11(environment) || hasWayland(environment);
    // One usable candidate is enough: "wayland;xcb" with only DISPLAY set fails on the first and
    // passes on the second. A value of nothing but semicolons leaves no candidates and gives
    // false.
    const QStringList candidates = chosen.split(u';', Qt::SkipEmptyParts);
    for (const QString& candidate : candidates) {
        if (platformHasDisplay(environment, candidate))
            return true;
    }
    return false;
}

QByteArray preferredPlatform(const QProcessEnvironment& environment,
                             const QString& platformOption) {
    if (!chosenPlatform(environment, platformOption).isEmpty())
        return {};
    // The session type counts by itself, so "wayland" there with only DISPLAY set still gives
    // "xcb". With neither display variable set the result is empty.
    const bool waylandSession =
        environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland") ||
        hasWayland(environment);
    if (waylandSession && hasX11(environment))
        return QByteArrayLiteral("xcb");
    // Without XWayland natively: Qt would try X11 first, as everywhere on Linux.
    return hasWayland(environment) ? QByteArrayLiteral("wayland") : QByteArray();
}

} // namespace parvane
