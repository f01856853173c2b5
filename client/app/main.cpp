// The client program: reads its command line, finds the display, makes sure it is the only
// copy, finds its files, then builds the main window, its dialogs and the desktop's side
// (notices, sounds, the tray) and runs them.
//
// Environment (for tests that must not use the fixed ports):
//   PARVANE_SERVER_PORT  the relay server's port (default 50140)
//   PARVANE_CLIENT_PORT  the port this client listens on (default 50139)
//   PARVANE_CHANNEL_PORT the relay's channel port for files (default: the setting, 50141)

#include "client/core/clientlistener.h"
#include "client/core/clientsession.h"
#include "client/core/defaults.h"
#include "client/core/desktopentry.h"
#include "client/core/fileservice.h"
#include "client/core/peerfilter.h"
#include "client/startup/commandline.h"
#include "client/startup/displaystartguard.h"
#include "client/startup/earlystart.h"
#include "client/startup/fileplaces.h"
#include "client/startup/instancecheck.h"
#include "client/startup/qttranslation.h"
#include "client/startup/singleinstance.h"
#include "client/startup/startuplog.h"
#include "client/ui/arrivalalerts.h"
#include "client/ui/desktopservices.h"
#include "client/ui/desktoptexts.h"
#include "client/ui/filecommands.h"
#include "client/ui/pictures.h"
#include "client/ui/sessionend.h"
#include "client/ui/standardprompts.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/wiretext.h"
#include "net/resolver.h"
#include "net/transport.h"
#include "protocol/wire.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

using namespace parvane;

quint16 portFromEnvironment(const char* name, quint16 fallback) {
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The scan of all processes first: the port is the computer's, whoever runs the other copy.
StartDecision checkOtherCopies(SingleInstance& instance) {
    std::optional<UserId> earlierOwner;
    if (const qint64 other = findOtherInstance())
        earlierOwner = processOwner(other); // none when it ended meanwhile
    return decideStart(instance, earlierOwner, currentUser());
}

// The settings, unread and history files of this copy, their directories made and what an
// administrator or an earlier version left taken over.
ClientFiles prepareFiles(const QString& executable) {
    const ClientPlaces places = clientPlaces(executable);
    // A failure shows later, as the settings banner or a logged unread-file write.
    makeDirectories(places);
    adoptPreset(places);
    adoptOlderUnread(places);
    return {places.settings, places.unread, places.history};
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace parvane::ui;

    // Before Qt: help, version and a wrong option need no display, and without one the start
    // ends with one line rather than Qt's abort.
    const EarlyStart early =
        decideEarlyStart(argumentList(argc, argv), QProcessEnvironment::systemEnvironment());
    if (early.exitCode) {
        std::fputs(early.out.toLocal8Bit().constData(), stdout);
        std::fputs(early.error.toLocal8Bit().constData(), stderr);
        return *early.exitCode;
    }
    if (!early.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", early.platform);
    if (!early.sessionBus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", early.sessionBus);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));

    std::optional<DisplayStartGuard> displayStart(
        std::in_place, early.platform.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : early.platform);
    QApplication app(argc, argv);
    displayStart.reset();
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setWindowIcon(Pictures::application());
    if (!installQtTranslation(app, QApplication::applicationDirPath()))
        qCWarning(lcStartup,
                  "Qt's Russian translation is in none of %s: Qt's own buttons and "
                  "menus stay English",
                  qUtf8Printable(qtTranslationDirectories(QApplication::applicationDirPath())
                                     .join(QStringLiteral(", "))));
    // The window hides to the tray and the dialogs come and go: only the close sequence ends
    // the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy ends before it touches anything: finding where the files lie already
    // probes the directory beside the executable.
    const QString executable = QApplication::applicationFilePath();
    SingleInstance instance(SingleInstance::userRuntimeDirectory(),
                            QFileInfo(executable).fileName());
    StandardPrompts prompts;
    switch (checkOtherCopies(instance)) {
    case StartDecision::Run:
        break;
    case StartDecision::EndShown:
    case StartDecision::EndMute:
        return 0;
    case StartDecision::OtherUserRuns:
        prompts.error(texts::otherUsersClientRuns());
        return 1;
    }

    SystemResolver resolver;
    TcpTransport transport(resolver, ConnectTimeout);
    PeerFilter peers(resolver);
    ClientListener::Options listening;
    listening.port = portFromEnvironment("PARVANE_CLIENT_PORT", ClientPort);
    listening.acceptPeer = [&peers](const QHostAddress& peer) { return peers.accepts(peer); };
    ClientListener listener(listening);

    SessionEnvironment environment;
    environment.transport = &transport;
    environment.peers = &peers;
    environment.listener = &listener;
    environment.files = prepareFiles(executable);
    environment.arguments = toWire(early.serverArguments);
    environment.serverPort = portFromEnvironment("PARVANE_SERVER_PORT", ServerPort);
    ClientSession session(environment);
    FileServiceOptions fileOptions;
    fileOptions.presets = clientPlaces(executable).presets;
    fileOptions.channelPort = portFromEnvironment("PARVANE_CHANNEL_PORT", 0);
    const QFileInfo unread(environment.files.unread); // the uploads' journal lies beside it
    fileOptions.uploadsJournal =
        unread.absolutePath() + u'/' + unread.completeBaseName() + QStringLiteral(".uploads");
    FileService files(session, fileOptions);

    TForm1 form(session, {&prompts, QFileInfo(executable).fileName()});
    prompts.setParent(&form);
    const DesktopServices desktop = desktopServices(*form.CoolTrayIcon1());
    ArrivalAlerts alerts(session, *desktop.notifier, *desktop.sound);
    QObject::connect(desktop.notifier.get(), &Notifier::activated, &form,
                     &TForm1::ShowOldestUnread);
    QObject::connect(&instance, &SingleInstance::showRequested, &form, &TForm1::CoolTrayIcon1Click);
    // The end of the session (signals, the end of the logon, the desktop's log-off) runs the
    // close sequence too; what comes during start-up waits for the event loop.
    SessionEnd sessionEnd;
    form.FormCreate();
    TForm2 compose(&form);
    TForm3 reading(&form);
    form.setDialogs(compose, reading);
    FileCommands fileCommands(form, compose, files, standardFileCommands());

    QObject::connect(&sessionEnd, &SessionEnd::ending, &session, &ClientSession::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &session, &ClientSession::close);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &session, &ClientSession::close);
    QObject::connect(&session, &ClientSession::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    form.show();
    return QApplication::exec();
}
