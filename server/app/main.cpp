// parvane-server: the relay without a window, as a service (of systemd or Windows) or a
// console program; Qt Core and Network only.

#include "server/app/loadedpages.h"
#include "server/app/relayprocess.h"
#include "server/app/serveroptions.h"
#include "server/app/servicemanager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSslSocket>

int main(int argc, char** argv) {
    // Started by Windows' service control manager, the relay runs as its service.
    return parvane::runUnderServiceManager([&] {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("parvane-server"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PARVANE_VERSION));
        QCommandLineParser parser;
        parvane::describeServerOptions(parser, parvane::ServerProgram::Headless);
        const std::optional<parvane::ServerOptions> options = parvane::readCommandLine(parser, app);
        if (!options)
            return 1;

        // The TLS library of the file transfers first, so that what loading it touched goes too.
        QSslSocket::supportsSsl();
        parvane::releaseLoadedPages(); // before the relay makes its first threads
        parvane::RelayProcess relay(*options);
        if (!relay.start())
            return 1; // the relay has said why
        return QCoreApplication::exec();
    });
}
