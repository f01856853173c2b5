#pragma once
// The running relay: the intake on a thread of its own, the relay on another, and the state
// the window shows passed back by queued signals. The owner's thread never waits on the
// network.

#include "relay.h"

#include <QByteArrayList>
#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

class RelayWorker;
class RequestListener;
class Resolver;
class Transport;

class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 50140;
        std::optional<quint16> clientPort; // by default one less than the bound port
        std::chrono::milliseconds connectTimeout{3000};
        std::chrono::milliseconds sweepInterval{60000};
        std::chrono::milliseconds idleTimeout{30000};
        qsizetype maxRequestBytes = 1 << 20;
        int backlog = 1024; // a burst from a whole office must not overflow it
        int maxConcurrentReads = 10;
        int maxReadsPerComputer = 5;                 // one computer cannot shut the others out
        int maxParallelDeliveries = 128;             // 100 switched-off computers cost one time-out
        const Resolver* resolver = nullptr;          // the system's when not given
        std::function<QByteArray()> ownComputerName; // the environment's when not given
    };

    explicit RelayServer(Options options, QObject* parent = nullptr);
    ~RelayServer() override;

    // Starts listening and the relay. The relay runs even when the port cannot be bound; the
    // result tells whether requests can arrive.
    bool start();
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_boundPort; }

Q_SIGNALS:
    void entriesChanged(const QByteArrayList& entries);
    void countsChanged(const parvane::RelayCounts& counts);

private:
    void stop();

    Options m_options;
    std::unique_ptr<Resolver> m_systemResolver;
    std::unique_ptr<Transport> m_transport;
    QThread m_intakeThread;
    QThread m_relayThread;
    QObject* m_intakeContext = nullptr;
    RequestListener* m_listener = nullptr;
    RelayWorker* m_worker = nullptr;
    QString m_error;
    quint16 m_boundPort = 0;
};

} // namespace parvane
