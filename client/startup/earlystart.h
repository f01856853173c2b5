#pragma once
// What the start decides before Qt opens a display: print the help or the version, refuse the
// command line, end for want of a display, or run, on the platform chosen for this desktop.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

struct EarlyStart {
    std::optional<int> exitCode; // end now with this status, after printing out and error
    QString out;                 // for stdout
    QString error;               // for stderr
    QByteArray platform;         // QT_QPA_PLATFORM to set before Qt starts; empty: Qt's choice
    QByteArray sessionBus;       // DBUS_SESSION_BUS_ADDRESS to set; empty: as it is
    QStringList serverArguments; // Run: what is no option, the server first
};

// arguments as main() gets them, the program first.
EarlyStart decideEarlyStart(const QStringList& arguments, const QProcessEnvironment& environment);

} // namespace parvane
