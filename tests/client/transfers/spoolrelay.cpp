/*
 * Drives a real spool between computers without a network. Messages from computers wait in one
 * queue and the spool's answers in another; step() empties both, reads one chunk for each download
 * and then pumps the engines. Whatever an engine sends while it is being called lands in a queue
 * for later, so calls do not nest. A computer must be up for its messages to be queued or
 * delivered, and down() discards what it had in flight.
 */
#include "tests/client/transfers/spoolrelay.h"

#include "protocol/entry.h"

namespace parvane::test {

using namespace channel;
using transfers::TransferEngine;
using transfers::TransferInfo;

namespace {
constexpr qint64 StreamChunk = 64 * 1024;
constexpr int MaxSteps = 1'000'000;
} // namespace

SpoolRelay::SpoolRelay(const QString& folder, spool::SpoolOptions options)
    : m_store(folder)
    , m_spool(std::make_unique<spool::Spool>(options, m_store, *this, [] {
        // The clock stands still, so the spool reads the same time at each call and results do not
        // depend on when the test runs.
        return QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC);
    })) {
    // The spool already holds this object as its directory, and the maps behind those lookups are
    // declared after m_spool. Loading in the body means that they exist by then.
    m_spool->load();
}

void SpoolRelay::registerComputer(const QByteArray& host, const QByteArray& entry) {
    m_entries.insert(host, entry);
}

TransferEngine::Ports SpoolRelay::ports(const QByteArray& host,
                                        std::function<void(const TransferInfo&)> offered) {
    return {[this, host](const Message& message) { fromComputer(host, message); },
            [this, host] { return backlog(host); }, [](const TransferInfo&) {},
            offered ? std::move(offered) : [](const TransferInfo&) {}};
}

void SpoolRelay::attach(const QByteArray& host, TransferEngine& engine) {
    attach(host,
           {[&engine](const Message& m) { engine.received(m); }, [&engine] { engine.linkUp(); },
            [&engine] { engine.linkDown(); }, [&engine] { engine.pump(); }});
}

void SpoolRelay::attach(const QByteArray& host, Link link) {
    m_links.insert(host, std::move(link));
}

void SpoolRelay::fromComputer(const QByteArray& host, const Message& message) {
    // Recorded even when the computer is down and the message is lost, so sentBy() shows what was
    // sent, not what arrived.
    m_sent[host].append(message);
    if (isUp(host))
        m_toRelay.emplace_back(host, message);
}

// Counts only the bytes of Data still queued for the relay; two waiting chunks of 1000 bytes give
// 2000, and an Offer adds nothing.
qint64 SpoolRelay::backlog(const QByteArray& host) const {
    qint64 bytes = 0;
    for (const auto& [from, message] : m_toRelay) {
        if (const auto* data = std::get_if<Data>(&message); data && from == host)
            bytes += data->bytes.size();
    }
    return bytes;
}

void SpoolRelay::up(const QByteArray& host) {
    // Marked as up before the link is told, or whatever the engine sends from its callback would
    // be dropped by fromComputer().
    m_up.insert(host);
    if (const Link link = m_links.value(host); link.up)
        link.up();
    deliver(m_spool->connected(host));
}

// What was under way to and from the computer is lost with its connection.
void SpoolRelay::down(const QByteArray& host) {
    m_up.remove(host);
    std::erase_if(m_toRelay, [&](const auto& queued) { return queued.first == host; });
    std::erase_if(m_toComputers, [&](const spool::Outgoing& o) { return o.host == host; });
    m_streams.remove_if([&](const Stream& s) { return s.host == host; });
    m_spool->disconnected(host);
    if (const Link link = m_links.value(host); link.down)
        link.down();
}

bool SpoolRelay::run(const std::function<bool()>& until) {
    for (int i = 0; i < MaxSteps; ++i) {
        // Tested before each step, the first included, so a condition that already holds returns
        // false with nothing moved.
        if (until && until())
            return false;
        if (!step())
            return true;
    }
    ADD_FAILURE() << "the relay did not settle";
    return true;
}

bool SpoolRelay::step() {
    bool moved = false;
    // The queue is swapped out first, so messages added meanwhile do not disturb the loop. The
    // spool's answers are delivered in the loop below, within the same step.
    for (auto queued = std::exchange(m_toRelay, {}); !queued.empty(); queued.pop_front()) {
        handle(queued.front().first, queued.front().second);
        moved = true;
    }
    for (auto queued = std::exchange(m_toComputers, {}); !queued.empty(); queued.pop_front()) {
        const spool::Outgoing& o = queued.front();
        if (isUp(o.host) && m_links.contains(o.host))
            m_links.value(o.host).receive(o.message);
        moved = true;
    }
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        const QByteArray chunk = it->file->read(StreamChunk);
        if (chunk.isEmpty()) {
            it = m_streams.erase(it);
            continue;
        }
        // Queued for the next step, one chunk per download, which lets a test break the channel in
        // the middle of a file.
        m_toComputers.push_back({it->host, Data{it->id, it->offset, chunk}});
        it->offset += quint64(chunk.size());
        moved = true;
        ++it;
    }
    for (const QByteArray& host : m_up) {
        if (const Link link = m_links.value(host); link.pump)
            link.pump();
    }
    // The pumps may have queued messages although nothing moved before them, so the queues are
    // looked at too.
    return moved || !m_toRelay.empty() || !m_toComputers.empty();
}

void SpoolRelay::deliver(const spool::Outbox& outbox) {
    for (const spool::Outgoing& o : outbox)
        m_toComputers.push_back(o);
}

void SpoolRelay::handle(const QByteArray& host, const Message& message) {
    const auto dropStream = [&](const QUuid& id) {
        m_streams.remove_if([&](const Stream& s) { return s.host == host && s.id == id; });
    };
    if (const auto* m = std::get_if<Offer>(&message)) {
        deliver(m_spool->offer(host, *m));
    } else if (const auto* m = std::get_if<Data>(&message)) {
        deliver(m_spool->receive(host, *m));
    } else if (const auto* m = std::get_if<Cancel>(&message)) {
        deliver(m_spool->cancel(host, m->id));
    } else if (const auto* m = std::get_if<Accept>(&message)) {
        spool::Download download = m_spool->accept(host, *m);
        // An Accept that comes again replaces the running stream; otherwise two streams would send
        // chunks for the same transfer.
        dropStream(m->id);
        if (download.file)
            m_streams.push_back({host, m->id, std::move(download.file), m->offset, download.size});
        else
            deliver(download.refusal);
    } else if (const auto* m = std::get_if<Decline>(&message)) {
        dropStream(m->id);
        deliver(m_spool->decline(host, m->id));
    } else if (const auto* m = std::get_if<Done>(&message)) {
        deliver(m_spool->taken(host, m->id));
    }
}

QByteArray SpoolRelay::registeredEntry(const QByteArray& host) const {
    return m_entries.value(host);
}

QByteArray SpoolRelay::hostOf(const QByteArray& entry) const {
    const QByteArray host = m_entries.key(entry);
    return host.isEmpty() ? entryHostToEnd(entry) : host;
}

spool::Reach SpoolRelay::reach(const QByteArray& entry) const {
    const QByteArray host = hostOf(entry);
    // Comes before the test for being up: a marked computer has no channel for files even while it
    // is connected.
    if (m_original.contains(host))
        return spool::Reach::NoChannel;
    return isUp(host) ? spool::Reach::OnChannel : spool::Reach::Away;
}

} // namespace parvane::test
