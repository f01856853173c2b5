// Records messages into a history as fast as they come and prints, after each hundred, how
// many are written for certain, until it is killed.
// Usage: history_burst_probe <file> <count>

#include "client/history/historystore.h"
#include "protocol/wiretext.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    parvane::HistoryStore store({QString::fromLocal8Bit(argv[1])});
    store.open();
    const QByteArray sender = parvane::textTo1251(QStringLiteral("Анна (buh.office.local)"));
    const int count = std::atoi(argv[2]);
    for (int i = 1; i <= count; ++i) {
        const QByteArray text = parvane::textTo1251(QStringLiteral("сообщение номер %1").arg(i));
        store.recordReceived({sender, "me (h)", text});
        if (i % 100 == 0) {
            store.waitForWritten();
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    }
    return 0;
}
