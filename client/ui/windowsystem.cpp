/*
 * Picks the traits by platform name prefix, so "wayland-egl" matches as "wayland" does.
 */
#include "client/ui/windowsystem.h"

#include <QGuiApplication>

namespace parvane::ui {

WindowSystemTraits WindowSystemTraits::current() {
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        return {false, false};
    return {};
}

} // namespace parvane::ui
