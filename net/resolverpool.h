#pragma once
// Forward lookups on a few threads of their own, answered on the owner's thread. Texts that
// need no name service (empty, dotted addresses) are answered at once; lookups of one name
// under way at the same time are made once.
//
// Threads over the blocking Resolver rather than getaddrinfo_a or c-ares: the system's
// resolver goes through NSS, so /etc/hosts, DNS and a Windows domain's own name modules
// answer exactly as they do for the blocking lookups, and tests keep their table resolver.
// The threads are the pool's own, not a QThreadPool, because a lookup stuck in the name
// service must not hold the program's end: the pool abandons such a thread instead.

#include "net/addresslookup.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <thread>
#include <vector>

namespace parvane {

class Resolver;

class ResolverPool final : public QObject, public AddressLookup {
public:
    ResolverPool(std::shared_ptr<const Resolver> resolver, int threads = 8,
                 QObject* parent = nullptr);
    ~ResolverPool() override;

    void lookup(const QByteArray& host, Answer answer) override;

private:
    struct Shared;
    void answered(const QByteArray& host, const std::optional<QHostAddress>& address);

    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
    QHash<QByteArray, std::vector<Answer>> m_waiting; // per name under way, in order asked
};

} // namespace parvane
