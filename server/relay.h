#pragma once
// The relay's decisions: request handling, delivery to a user's host and the liveness sweep.
// Plain C++ over a Transport; one thread calls it, so nothing here is locked.

#include "registry.h"

#include <QByteArray>
#include <QByteArrayList>
#include <functional>
#include <optional>

namespace parvane {

class Transport;
struct Delivery;

struct RelayCounts {
    qsizetype users = 0;
    qint64 received = 0;
    qint64 sent = 0;
};

class Relay {
public:
    struct Options {
        quint16 clientPort = 0;
        // Read at every delivery; deliveries to this computer are refused without a connection.
        std::function<QByteArray()> ownComputerName;
        // Broadcast deliveries handed to the transport at once; bounds the memory of a broadcast.
        qsizetype broadcastBatch = 256;
    };

    Relay(Transport& transport, Options options);

    // One received request; line 1 is the sender entry.
    void processRequest(const QByteArrayList& lines);
    // True when a connection to the entry's host was made and the lines written.
    bool deliverToClient(const QByteArray& entry, const QByteArrayList& lines);
    // Probes every user, drops those not reached and, after a change, sends everyone the list.
    void sweep();

    const Registry& registry() const { return m_registry; }
    bool listChanged() const { return m_listChanged; }
    RelayCounts counts() const { return {m_registry.size(), m_received, m_sent}; }

private:
    // The delivery for an entry, or none when its host is this computer.
    std::optional<Delivery> deliveryTo(const QByteArray& entry, QByteArrayList lines) const;
    void removeOtherEntriesOfHost(const QByteArray& sender);
    QByteArrayList userListFor(const QByteArray& sender) const;
    void broadcast();

    Transport& m_transport;
    Options m_options;
    Registry m_registry;
    bool m_listChanged = false;
    qint64 m_received = 0;
    qint64 m_sent = 0;
};

} // namespace parvane
