// Stand-in for the headless relay under Windows' service control manager: runs as the service
// when the manager starts it, says so in the service's log, and ends when the manager stops it.
// Run by hand it is a console program and ends at once with status 3.

#include "server/app/servicemanager.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char** argv) {
    return parvane::runUnderServiceManager([&] {
        QCoreApplication app(argc, argv);
        const std::unique_ptr<parvane::ServiceManager> manager =
            parvane::serviceManagerOfThisProcess();
        if (!manager->isPresent())
            return 3;
        QObject::connect(manager.get(), &parvane::ServiceManager::stopRequested, &app, [&] {
            manager->stopping();
            qInfo("the probe stops");
            QCoreApplication::quit();
        });
        manager->ready({});
        qInfo("the probe runs");
        return QCoreApplication::exec();
    });
}
