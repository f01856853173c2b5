// Start-up of the real client program: from starting the process to its first request
// written to the relay server, and its resident memory once idle. The program runs offscreen
// as a private copy, against a stand-in relay on loopback that records the first request.
//   client_startup_bench <path to parvane> [runs, default 10]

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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: client_startup_bench <path to parvane> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir directory;
    // A name of its own, so that no other running client counts as its other instance.
    const QString program = directory.filePath(QStringLiteral("parvane-startup-bench"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), program)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }

    std::vector<double> firstRequest;
    std::vector<double> resident;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(directory.filePath(QStringLiteral("parvane-startup-bench.ini")));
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
        firstRequest.push_back(clock.nsecsElapsed() / 1e6);
        QThread::msleep(500);
        resident.push_back(residentMiB(client.processId()));
        client.terminate();
        client.waitForFinished(5000);
        if (!bytes.endsWith("USERLIST?\r\n")) {
            std::fprintf(stderr, "run %d: no start-up request\n", run);
            return 1;
        }
    }
    std::sort(firstRequest.begin(), firstRequest.end());
    std::sort(resident.begin(), resident.end());
    std::printf("client start-up to its first request written, %d runs: median %.1f ms, "
                "max %.1f ms\n",
                runs, firstRequest[firstRequest.size() / 2], firstRequest.back());
    std::printf("client resident memory, idle after start-up: median %.1f MiB\n",
                resident[resident.size() / 2]);
    return 0;
}
