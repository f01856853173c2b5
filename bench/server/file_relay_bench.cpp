// Figures for a file through the relay: parvane-server in a mount namespace of its own, whose
// /etc/hosts names the two workstations, a sender and a recipient in this process on loopback
// addresses of their own. A file of 1 GiB goes up to the relay and, once stored, down to the
// recipient; beside it, the same bytes through a plain TLS 1.3 copy on the same loopback
// (openssl s_server and s_client, with the relay's own key) before and after, in the same run.
// The relay stores the file, flushed to disk, before it offers it, so the same bytes written and
// flushed to the same disk are measured too: the ceiling of an upload. Prints the rates, the
// relay's resident memory idle and at its highest during the transfer, and its CPU seconds per
// GiB. Prints its figures; not a test.
//   file_relay_bench [path/to/parvane-server] [MiB, default 1024]    (root, openssl on PATH)

#include "bench/server/benchtools.h"
#include "net/channel/messages.h"
#include "platform/filesync/filesync.h"
#include "protocol/requests.h"
#include "protocol/wire.h"
#include "tests/support/channelclient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;

const QHostAddress SenderAddress = loopback(1, 0, 1);
const QHostAddress RecipientAddress = loopback(1, 0, 2);

// Runs the event loop until the condition holds, checking it every millisecond. Not
// benchtools' waitUntil, whose sleeps between turns would hold a download to a chunk a turn.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    check.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

double mibPerSecond(quint64 bytes, qint64 ms) {
    return ms > 0 ? double(bytes) / double(1 << 20) / (double(ms) / 1000.0) : 0.0;
}

QByteArray fileBytes(quint64 size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto* words = reinterpret_cast<quint64*>(bytes.data());
    for (quint64 i = 0; i < size / 8; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
    return bytes;
}

// A free port whose neighbour below is free too, for the relay and its clients' port.
quint16 freePortPair(quint16 from) {
    for (quint16 port = from; port < from + 1000; port += 2) {
        QTcpServer a, b;
        if (a.listen(QHostAddress::AnyIPv4, port) && b.listen(QHostAddress::AnyIPv4, port - 1))
            return port;
    }
    return 0;
}

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4) ? probe.serverPort() : 0;
}

// The same bytes through openssl's own TLS 1.3 server and client on loopback: the milliseconds
// from the client's start until the server has passed on the last byte and ended; -1 when not
// all came. wc counts them: reading them here through QProcess halved the rate.
qint64 plainTlsCopy(const QString& source, quint64 size, const QString& key,
                    const QString& certificate) {
    const quint16 port = freePort();
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    // Its input stays open: at the end of it s_server would end the connection.
    server.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("openssl s_server -accept 127.0.0.1:%1 -key \"$0\" -cert \"$1\" "
                                 "-tls1_3 -quiet -naccept 1 2>/dev/null | wc -c")
                      .arg(port),
                  key, certificate});
    if (!server.waitForStarted(5000))
        return -1;
    QThread::msleep(500); // until it listens: a probe would be its one connection
    QProcess client;
    client.setStandardInputFile(source);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer took;
    took.start();
    // No command letters: a line of the file that begins with "Q" would end the copy.
    client.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_client"), QStringLiteral("-connect"),
                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-tls1_3"),
                  QStringLiteral("-quiet"), QStringLiteral("-no_ign_eof"),
                  QStringLiteral("-nocommands")});
    const bool ended = server.waitForFinished(600000);
    const qint64 ms = took.elapsed();
    client.waitForFinished(5000);
    return ended && server.readAllStandardOutput().trimmed().toULongLong() == size ? ms : -1;
}

// The same bytes written and flushed to a file in `folder`, as the spool writes them: the
// milliseconds, the ceiling of an upload on this disk.
qint64 diskWrite(const QString& folder, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(QStringLiteral("disk-reference.bin")));
    QElapsedTimer took;
    took.start();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    for (qsizetype at = 0; at < bytes.size(); at += test::ChannelClient::Chunk)
        file.write(bytes.constData() + at, qMin(test::ChannelClient::Chunk, bytes.size() - at));
    const bool flushed = syncToDisk(file);
    const qint64 ms = took.elapsed();
    file.remove();
    return flushed ? ms : -1;
}

struct RelayRun {
    qint64 uploadMs = -1;   // from the offer to the relay's Done: stored, checked, flushed
    qint64 downloadMs = -1; // from the recipient's offer to the last byte checked
    qint64 totalMs = -1;
    long idleKiB = 0;
    long peakKiB = 0;
    double cpuSeconds = 0;            // the whole relay process
    double filesCpuSeconds = 0;       // its files thread
    double relayUploadCpuSeconds = 0; // the relay's files thread while it took the upload
    double uploadCpuSeconds = 0;      // this process, the sender, while it uploaded
    double downloadCpuSeconds = 0;    // this process, the recipient, while it downloaded
    bool matched = false;
};

RelayRun throughRelay(const QString& binary, const QString& hosts, const QString& state,
                      const QByteArray& notify, const QByteArray& bytes) {
    RelayRun run;
    const quint16 port = freePortPair(39300);
    const quint16 channelPort = freePort();
    NamespacedProgram relay(binary, hosts,
                            {QStringLiteral("--quiet"), QStringLiteral("--port"),
                             QString::number(port), QStringLiteral("--channel-port"),
                             QString::number(channelPort), QStringLiteral("--state-directory"),
                             state, QStringLiteral("--sweep-interval"), QStringLiteral("3600"),
                             QStringLiteral("--computer-quota"), QStringLiteral("8G"),
                             QStringLiteral("--total-quota"), QStringLiteral("8G")},
                            notify);
    if (!relay.isReady()) {
        std::printf("  the relay did not become ready\n");
        return run;
    }
    const int pid = int(relay.pid());
    // Where the relay sends its user-list replies; registration needs them to arrive.
    QTcpServer workstations;
    workstations.listen(QHostAddress::AnyIPv4, clientPortFor(port));
    sendFrom(SenderAddress, port, encodeLines(userListRequest("Sender")));
    sendFrom(RecipientAddress, port, encodeLines(userListRequest("Recipient")));
    if (!relay.waitFor("Users: 2,", 10s)) {
        std::printf("  the workstations were not registered\n");
        return run;
    }
    test::ChannelClient sender(SenderAddress, "Sender");
    test::ChannelClient recipient(RecipientAddress, "Recipient");
    if (!sender.connectTo(channelPort) || !recipient.connectTo(channelPort)) {
        std::printf("  the workstations could not connect to the channel\n");
        return run;
    }
    runUntil([] { return false; }, 2s); // what the start and the connections left settles
    run.idleKiB = rssKiB(pid);
    run.peakKiB = run.idleKiB;
    const double cpuBefore = processCpuSeconds(pid);
    const double filesBefore = threadCpuSeconds({"files"}, pid);

    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { run.peakKiB = std::max(run.peakKiB, rssKiB(pid)); });
    sampler.start(20);

    const channel::Offer offer{QUuid::createUuid(),
                               {recipient.entry()},
                               QStringLiteral("bench.bin"),
                               {},
                               quint64(bytes.size()),
                               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                               {}};
    const int self = int(::getpid());
    const double selfBefore = processCpuSeconds(self);
    QElapsedTimer took;
    took.start();
    sender.send(offer);
    if (!runUntil(
            [&] {
                return sender.first<channel::Resume>() || sender.first<channel::ErrorMessage>();
            },
            10s) ||
        !sender.first<channel::Resume>()) {
        std::printf("  the relay refused the upload\n");
        return run;
    }
    sender.upload(offer.id, bytes, 0);
    if (!runUntil([&] { return sender.first<channel::Done>() != nullptr; }, 600s))
        return run;
    run.uploadMs = took.elapsed();
    const double selfUploaded = processCpuSeconds(self);
    run.uploadCpuSeconds = selfUploaded - selfBefore;
    run.relayUploadCpuSeconds = threadCpuSeconds({"files"}, pid) - filesBefore;
    if (!runUntil([&] { return recipient.files().contains(offer.id); }, 600s))
        return run;
    run.totalMs = took.elapsed();
    run.downloadMs = run.totalMs - run.uploadMs;
    run.downloadCpuSeconds = processCpuSeconds(self) - selfUploaded;
    run.matched = recipient.files().value(offer.id) == offer.sha256;
    sampler.stop();
    run.cpuSeconds = processCpuSeconds(pid) - cpuBefore;
    run.filesCpuSeconds = threadCpuSeconds({"files"}, pid) - filesBefore;
    return run;
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    using namespace parvane::bench;
    QCoreApplication app(argc, argv);
    const QString binary = serverProgram(argc, argv, "file_relay_bench");
    if (binary.isEmpty())
        return 77;
    const quint64 mib = argc > 2 ? QByteArray(argv[2]).toULongLong() : 1024;
    if (mib == 0 || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        std::printf("file_relay_bench: needs openssl, and a size in MiB above 0\n");
        return 77;
    }
    QTemporaryDir directory;
    const QString hosts = directory.filePath(QStringLiteral("hosts"));
    const QString state = directory.filePath(QStringLiteral("state"));
    const QString source = directory.filePath(QStringLiteral("source.bin"));
    const QByteArray notify = directory.filePath(QStringLiteral("notify")).toLocal8Bit();
    {
        QFile file(hosts);
        file.open(QIODevice::WriteOnly);
        file.write("127.0.0.1 localhost\n" + SenderAddress.toString().toLatin1() +
                   " sender.bench\n" + RecipientAddress.toString().toLatin1() +
                   " recipient.bench\n");
    }
    const quint64 size = mib << 20;
    const QByteArray bytes = fileBytes(size);
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // The relay's key first, for the plain copies as well.
    QProcess keyMaker;
    keyMaker.start(binary,
                   {QStringLiteral("--state-directory"), state, QStringLiteral("--fingerprint")});
    keyMaker.waitForFinished(10000);
    const QString key = QDir(state).filePath(QStringLiteral("channel-key.pem"));
    const QString certificate = QDir(state).filePath(QStringLiteral("channel-certificate.pem"));

    std::printf("A file of %llu MiB through parvane-server on loopback\n",
                static_cast<unsigned long long>(mib));
    const qint64 before = plainTlsCopy(source, size, key, certificate);
    const RelayRun run = throughRelay(binary, hosts, state, notify, bytes);
    const qint64 after = plainTlsCopy(source, size, key, certificate);
    const qint64 disk = diskWrite(state, bytes);
    if (run.totalMs < 0 || before < 0 || after < 0) {
        std::printf("  the transfer or a plain copy did not complete\n");
        return 1;
    }
    const qint64 plainMs = (before + after) / 2;
    const double plain = mibPerSecond(size, plainMs);
    std::printf("  plain TLS 1.3 copy (openssl s_client to s_server), before and after: %.0f and "
                "%.0f MiB/s\n",
                mibPerSecond(size, before), mibPerSecond(size, after));
    std::printf("  upload to the relay (stored, checked and flushed): %.0f MiB/s, %.2f x the "
                "plain copies' mean\n",
                mibPerSecond(size, run.uploadMs), mibPerSecond(size, run.uploadMs) / plain);
    std::printf("  (the same bytes written and flushed to the spool's disk: %.0f MiB/s; the upload "
                "is %.2f x that)\n",
                mibPerSecond(size, disk), double(disk) / double(run.uploadMs));
    std::printf("  download from the relay (checked by the recipient): %.0f MiB/s, %.2f x\n",
                mibPerSecond(size, run.downloadMs), mibPerSecond(size, run.downloadMs) / plain);
    std::printf("  sender to recipient, both legs one after the other: %.0f MiB/s, %.2f x%s\n",
                mibPerSecond(size, run.totalMs), mibPerSecond(size, run.totalMs) / plain,
                run.matched ? "" : "  (THE HASH DIFFERS)");
    std::printf(
        "  relay resident: %.1f MiB idle, at most %.1f MiB during the transfer (+%.1f MiB)\n",
        run.idleKiB / 1024.0, run.peakKiB / 1024.0, (run.peakKiB - run.idleKiB) / 1024.0);
    const double gib = double(size) / double(1ull << 30);
    std::printf("  relay CPU: %.2f s per GiB (up and down; its files thread %.2f s, %.2f s of them "
                "for the upload)\n",
                run.cpuSeconds / gib, run.filesCpuSeconds / gib, run.relayUploadCpuSeconds / gib);
    std::printf("  (the sender here: %.2f CPU s per GiB for %.2f s of upload; the recipient: %.2f "
                "for %.2f s)\n",
                run.uploadCpuSeconds / gib, run.uploadMs / 1000.0, run.downloadCpuSeconds / gib,
                run.downloadMs / 1000.0);
    return run.matched ? 0 : 1;
}
