// Stand-in for the client: takes the single-instance channel and says whether it was first.
// By default it then crashes, ending without cleaning up, and leaves its lock and socket
// behind; with "serve" it runs on, says "shown" when a later start asks for its window, and
// ends.
#include "client/startup/singleinstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    parvane::SingleInstance instance(QString::fromLocal8Bit(argv[1]),
                                     QString::fromLocal8Bit(argv[2]));
    const bool first = instance.start() == parvane::SingleInstance::Outcome::First;
    std::puts(first ? "first" : "not first");
    std::fflush(stdout);
    if (argc < 4 || std::strcmp(argv[3], "serve") != 0 || !first)
        std::_Exit(0);
    QObject::connect(&instance, &parvane::SingleInstance::showRequested, [] {
        std::puts("shown");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
