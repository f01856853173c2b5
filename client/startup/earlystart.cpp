/*
 * Turns the parsed command line and the environment into one EarlyStart: an exit code with its
 * text, or the platform, bus address and server arguments of a run. Help, version and refusal
 * return before the display is examined, so they work without one.
 */
#include "client/startup/earlystart.h"

#include "client/startup/commandline.h"
#include "client/startup/displayplatform.h"
#include "client/startup/sessionbus.h"

namespace parvane {

EarlyStart decideEarlyStart(const QStringList& arguments, const QProcessEnvironment& environment) {
    const CommandLine line = parseCommandLine(arguments);
    EarlyStart start;
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        start.exitCode = 0;
        start.out = commandLineHelp();
        return start;
    case CommandLine::Action::ShowVersion:
        start.exitCode = 0;
        start.out = commandLineVersion();
        return start;
    case CommandLine::Action::Refuse:
        start.exitCode = ExitRefused;
        start.error = line.error + u'\n';
        return start;
    case CommandLine::Action::Run:
        break;
    }
    // Qt's -display names the X11 display as DISPLAY does.
    QProcessEnvironment seen = environment;
    // Set in a copy, so the check and the platform choice below see the same display; the bus
    // address is still sought in the environment as given.
    if (!line.display.isEmpty())
        seen.insert(QStringLiteral("DISPLAY"), line.display);
    if (!displayAvailable(seen, line.platform)) {
        start.exitCode = ExitNoDisplay;
        start.error = noDisplayError();
        return start;
    }
    start.platform = preferredPlatform(seen, line.platform);
    start.sessionBus = sessionBusAddress(environment);
    start.serverArguments = line.serverArguments;
    return start;
}

} // namespace parvane
