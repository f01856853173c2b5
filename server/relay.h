#pragma once
// The relay's decisions: request handling, delivery to a user's host and the liveness sweep.
// Plain C++ over an AsyncTransport; one thread calls it, so nothing here is locked.
//
// Nothing waits for a delivery. A request's forward starts at once; its registry effects (the
// one-entry-per-host rule, registration, dropping an unreachable sender) and a user list sent
// to its computer follow the earlier requests from the same host, each once those have
// settled, while other hosts' requests go on beside it. So once everything has settled, the
// registry is the one that handling the requests one after the other would give. A sender
// entry with brackets of its own could touch other hosts' entries; such a request waits for
// all earlier ones and holds all later ones.
//
// A computer whose delivery failed fails every delivery then waiting for it and is taken as
// unreachable for a while (server/deliveryscheduler.h); each request then goes on as it does
// after a failed delivery. Probes and sweep lists never wait behind a computer's queue.

#include "server/deliveryscheduler.h"
#include "server/registry.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QSet>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace parvane {

class AsyncTransport;

struct RelayCounts {
    qsizetype users = 0;
    qint64 received = 0;
    qint64 sent = 0;
};

struct SweepReport {
    qsizetype probed = 0;
    qsizetype removed = 0;
    qsizetype listsSent = 0; // broadcast deliveries made
};

class Relay {
public:
    struct Options {
        quint16 clientPort = 0;
        // Read at every delivery; deliveries to this computer are refused without a connection.
        std::function<QByteArray()> ownComputerName;
        // Broadcast lists under way at once; bounds the memory of a broadcast.
        qsizetype broadcastBatch = 256;
        // Deliveries under way at once; the rest wait in their host's queue.
        int maxOpenDeliveries = 4096;
        // Called after anything the window shows has changed.
        std::function<void()> changed;
        // How long a computer whose delivery failed is taken as unreachable.
        std::chrono::milliseconds unreachableMemory{10000};
        std::function<std::chrono::steady_clock::time_point()> now; // the steady clock if none
    };
    using Delivered = std::function<void(bool made)>;

    Relay(AsyncTransport& transport, Options options);
    ~Relay();

    // One received request; line 1 is the sender entry. `settled` runs when all of it is done.
    void processRequest(QByteArrayList lines, std::function<void()> settled = {});
    // `delivered` tells whether a connection to the entry's host was made and the lines
    // written; it may run before this returns.
    void deliverToClient(const QByteArray& entry, QByteArrayList lines, Delivered delivered = {});
    // Probes every user at once, drops those not reached and, after a change, sends everyone
    // the list. Requests go on meanwhile. `finished` runs when the last list has settled.
    void sweep(std::function<void(const SweepReport&)> finished = {});

    const Registry& registry() const { return m_registry; }
    bool listChanged() const { return m_listChanged; }
    bool isSweeping() const { return m_sweep != nullptr; }
    RelayCounts counts() const { return {m_registry.size(), m_received, m_sent}; }
    qsizetype pendingRequests() const { return qsizetype(m_requests.size()); }
    const DeliveryScheduler& deliveries() const { return m_deliveries; }

private:
    struct Request;
    struct Sweep;
    enum class Lane { HostQueue, Beside };

    void deliver(const QByteArray& entry, QByteArrayList lines, Delivered delivered, Lane lane);
    void forwardSettled(quint64 id, bool made);
    void deliverySettled(quint64 id, bool made);
    bool mayTakeTurn(const Request& request) const;
    void takeTurns();
    void takeTurn(Request& request);
    void completeIfDone(quint64 id);
    void complete(Request& request);
    void removeOtherEntriesOfHost(const QByteArray& sender, const QByteArray& host);
    QByteArrayList userListFor(const QByteArray& sender) const;
    void probesSettled();
    void sendLists();
    void notifyChanged();

    Options m_options;
    DeliveryScheduler m_deliveries;
    Registry m_registry;
    bool m_listChanged = false;
    qint64 m_received = 0;
    qint64 m_sent = 0;

    std::map<quint64, Request> m_requests; // not yet settled, by arrival
    // Per sending host, in arrival order. A QList, unlike a std::deque, allocates nothing
    // until it holds something: hosts come and go with each request.
    QHash<QByteArray, QList<quint64>> m_hosts;
    std::deque<quint64> m_barriers; // requests that wait for all before them
    std::deque<quint64> m_turns;    // may take their turn now
    bool m_takingTurns = false;
    quint64 m_nextId = 0;

    std::unique_ptr<Sweep> m_sweep;
};

} // namespace parvane
