#pragma once
// The client's command line, read before anything else: help and version need no display, and
// an option the client does not know ends the start before any setting is touched. Qt's own
// window-system options (-platform, -display, -session ...) are left for Qt to read.

#include <QString>
#include <QStringList>

namespace parvane {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // What is no option, in order; the first is the server to use and save.
    QStringList serverArguments;
    QString platform; // Qt's -platform, when given
    QString display;  // Qt's -display (an X11 display), when given
    QString error;    // Refuse: one line that says what is wrong
};

// arguments as main() gets them, the program first.
CommandLine parseCommandLine(const QStringList& arguments);

// What a start that ends before the window prints, in the user's terminal.
QString commandLineHelp();
QString commandLineVersion();
QString noDisplayError();

// Exit statuses of a start that ends before the window.
inline constexpr int ExitRefused = 2;
inline constexpr int ExitNoDisplay = 1;

} // namespace parvane
