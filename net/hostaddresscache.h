#pragma once
// A short memory of the addresses of the hosts that send requests, in front of a slower
// lookup. A request from a host refreshes its address in the background, so replies and
// messages to the users who are about usually need no lookup at all; an address older than
// its lifetime is looked up again before it is used. Hosts that no request named are looked
// up every time and not kept, so odd recipient texts cannot fill the memory.

#include "net/addresslookup.h"

#include <QHash>
#include <chrono>
#include <memory>
#include <vector>

namespace parvane {

class HostAddressCache final : public AddressLookup {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // Clients ask for the user list every minute, so a running client's entry stays fresh.
        std::chrono::milliseconds lifetime{90000};
        // Requests from one host start at most one lookup in this time.
        std::chrono::milliseconds refreshAfter{1000};
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
    };

    HostAddressCache(AddressLookup& lookup, Options options);

    void lookup(const QByteArray& host, Answer answer) override;
    // A request came from the host: keep its address, looking it up again when due.
    void refresh(const QByteArray& host);
    // Forgets the addresses past their lifetime.
    void forgetExpired();

    qsizetype size() const { return m_hosts.size(); }

private:
    struct Host {
        std::optional<QHostAddress> address;
        Clock::time_point lookedUp{};
        Clock::time_point named{}; // the last request from it
        bool known = false;        // an answer has come
        bool lookingUp = false;
        std::vector<Answer> waiting; // deliveries waiting for the lookup under way
    };
    void startLookup(const QByteArray& name, Host& host);
    void store(const QByteArray& name, const std::optional<QHostAddress>& address);

    AddressLookup& m_lookup;
    Options m_options;
    QHash<QByteArray, Host> m_hosts;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // answers after the end are dropped
};

} // namespace parvane
