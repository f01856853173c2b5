// Stand-in for a client that crashes: takes the single-instance channel, then ends without
// cleaning up, leaving its lock and socket files behind.
#include "client/startup/singleinstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    parvane::SingleInstance instance(QString::fromLocal8Bit(argv[1]),
                                     QString::fromLocal8Bit(argv[2]));
    const bool first = instance.start() == parvane::SingleInstance::Outcome::First;
    std::puts(first ? "first" : "not first");
    std::fflush(stdout);
    std::_Exit(0);
}
