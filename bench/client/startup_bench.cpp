// Start-up of the real client program: from starting the process to its first request
// written to the relay server, and its resident memory once idle. The program runs offscreen
// as a private copy, against a stand-in relay on loopback that records the first request.
// Given a history file, the runs are made with an empty history and then with that one beside
// the copy (client_history_bench --keep writes one of 100,000 messages).
//   client_startup_bench <path to parvane> [runs, default 10] [history file]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Resident memory of a process, in MiB, from /proc.
double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

struct Series {
    std::vector<double> firstRequest;
    std::vector<double> resident;
};

// Runs the copy the given number of times; the history beside it is made from the given file
// before each run, or removed.
bool run(const QTemporaryDir& directory, const QString& program, int runs, const QString& history,
         Series& series) {
    const QString beside = directory.filePath(QStringLiteral("parvane-startup-bench.history.db"));
    for (int run = 0; run < runs; ++run) {
        QFile::remove(directory.filePath(QStringLiteral("parvane-startup-bench.ini")));
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(beside + QString::fromLatin1(suffix));
        if (!history.isEmpty() && !QFile::copy(history, beside)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(history));
            return false;
        }
        QTcpServer relay;
        relay.listen(QHostAddress::LocalHost);
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PARVANE_SERVER_PORT"),
                           QString::number(relay.serverPort()));
        environment.insert(QStringLiteral("PARVANE_CLIENT_PORT"), QString::number(freePort()));
        client.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        client.start(program, {QStringLiteral("127.0.0.1")});
        // The request is written whole before the connection closes.
        QByteArray bytes;
        if (relay.waitForNewConnection(10000)) {
            QTcpSocket* socket = relay.nextPendingConnection();
            while (!bytes.endsWith("USERLIST?\r\n") && socket->waitForReadyRead(10000))
                bytes += socket->readAll();
        }
        series.firstRequest.push_back(clock.nsecsElapsed() / 1e6);
        QThread::msleep(500);
        series.resident.push_back(residentMiB(client.processId()));
        client.terminate();
        client.waitForFinished(5000);
        if (!bytes.endsWith("USERLIST?\r\n")) {
            std::fprintf(stderr, "run %d: no start-up request\n", run);
            return false;
        }
    }
    std::sort(series.firstRequest.begin(), series.firstRequest.end());
    std::sort(series.resident.begin(), series.resident.end());
    return true;
}

void print(const char* label, const Series& series) {
    std::printf("client start-up to its first request written, %s, %zu runs: median %.1f ms, "
                "max %.1f ms\n",
                label, series.firstRequest.size(),
                series.firstRequest[series.firstRequest.size() / 2], series.firstRequest.back());
    std::printf("client resident memory, idle after start-up, %s: median %.1f MiB\n", label,
                series.resident[series.resident.size() / 2]);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: client_startup_bench <path to parvane> [runs] [history]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const QString history = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir directory;
    // A name of its own, so that no other running client counts as its other instance.
    const QString program = directory.filePath(QStringLiteral("parvane-startup-bench"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), program)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    Series empty;
    if (!run(directory, program, runs, {}, empty))
        return 1;
    print(history.isEmpty() ? "no history" : "an empty history", empty);
    if (history.isEmpty())
        return 0;
    Series stored;
    if (!run(directory, program, runs, history, stored))
        return 1;
    print("the given history", stored);
    std::printf("difference of the medians: %+.1f ms\n",
                stored.firstRequest[stored.firstRequest.size() / 2] -
                    empty.firstRequest[empty.firstRequest.size() / 2]);
    return 0;
}
