// The client program: builds the main window and its dialogs and runs them.
//
// Environment (for tests that must not use the fixed ports):
//   PARVANE_SERVER_PORT  the relay server's port (default 50140)
//   PARVANE_CLIENT_PORT  the port this client listens on (default 50139)

#include "clientlistener.h"
#include "clientsession.h"
#include "defaults.h"
#include "instancecheck.h"
#include "peerfilter.h"
#include "pictures.h"
#include "resolver.h"
#include "settings.h"
#include "standardprompts.h"
#include "tform1.h"
#include "tform2.h"
#include "tform3.h"
#include "transport.h"
#include "unixsignals.h"
#include "wire.h"
#include "wiretext.h"

#include <QApplication>
#include <QFileInfo>

#include <csignal>

namespace {

quint16 portFromEnvironment(const char* name, quint16 fallback) {
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace parvane;
    using namespace parvane::ui;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setWindowIcon(Pictures::application());
    // The window hides to the tray and the dialogs come and go: only the close sequence ends
    // the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy ends before it touches anything: finding where the files lie already
    // probes the directory beside the executable.
    if (findOtherInstance() != 0)
        return 0;

    const QString executable = QApplication::applicationFilePath();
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
    environment.files = clientFiles(executable, userConfigDirectory());
    environment.arguments = toWire(QApplication::arguments().mid(1));
    environment.serverPort = portFromEnvironment("PARVANE_SERVER_PORT", ServerPort);
    ClientSession session(environment);
    QObject::connect(&session, &ClientSession::alertDue, &app, [] { QApplication::beep(); });

    StandardPrompts prompts;
    TForm1 form(session, {&prompts, QFileInfo(executable).fileName()});
    prompts.setParent(&form);
    // The end of the session (signals, the desktop's log-off) runs the close sequence too;
    // signals that come during start-up wait for the event loop.
    UnixSignals sessionEnd({SIGTERM, SIGHUP, SIGINT});
    form.FormCreate();
    TForm2 compose(&form);
    TForm3 reading(&form);
    form.setDialogs(compose, reading);

    QObject::connect(&sessionEnd, &UnixSignals::received, &session, &ClientSession::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &session, &ClientSession::close);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &session, &ClientSession::close);
    QObject::connect(&session, &ClientSession::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    form.show();
    return QApplication::exec();
}
