// parvane-server-window: the relay with its window and tray icon.

#include "server/app/relayprocess.h"
#include "server/app/serveroptions.h"
#include "server/computername.h"
#include "server/window/tform1.h"
#include "server/window/trayicon.h"

#include <QApplication>
#include <QCommandLineParser>
#include <memory>

int main(int argc, char** argv) {
    // The command line is read before the application object exists, so that help, the
    // version and a wrong option open no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parvane::describeServerOptions(parser, parvane::ServerProgram::Window);
    parser.parse(arguments);

    std::unique_ptr<QCoreApplication> app;
    if (parvane::wantsWindow(parser))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parvane-server-window"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARVANE_VERSION));
    const std::optional<parvane::ServerOptions> options = parvane::readCommandLine(parser, *app);
    if (!options)
        return 1;

    QApplication::setApplicationDisplayName(QStringLiteral("Parvane Server"));
    QApplication::setDesktopFileName(QStringLiteral("parvane-server-window"));
    // SVG, or PNG where Qt has no SVG module (cmake/svg-pictures.cmake).
    QApplication::setWindowIcon(
        QIcon(QStringLiteral(":/icons/parvane-server" PARVANE_PICTURE_SUFFIX)));
    parvane::SystemTrayIcon tray(QIcon(QStringLiteral(":/icons/tray" PARVANE_PICTURE_SUFFIX)));
    parvane::TForm1 window(parvane::computerNameFromEnvironment(), tray);
    parvane::RelayProcess relay(*options);
    window.follow(relay.relay());
    window.followFiles(relay.files());
    relay.start(); // a port that cannot be bound leaves the window running, silently

    window.show();
    return QApplication::exec();
}
