#pragma once
// The plain admission policy, for a listener that hears a few known peers: up to a number of
// connections read at once, in the order they came, as many waiting unread, the rest left in
// the system's listen queue; peers the filter refuses are closed unread.

#include "net/admissionpolicy.h"

#include <deque>

namespace parvane {

class BoundedAdmission final : public AdmissionPolicy {
public:
    struct Options {
        int slots = 10;
        std::function<bool(const QHostAddress&)> acceptPeer; // none: every peer
    };

    explicit BoundedAdmission(Options options);
    BoundedAdmission()
        : BoundedAdmission(Options{}) {}

    const char* refusal(const QHostAddress& peer) const override;
    std::vector<Id> admit(Id id, const QHostAddress& peer) override;
    std::vector<Id> takeForReading(const HasRoom& hasRoom) override;
    void doneReading(Id id) override;
    bool acceptsMore() const override;
    bool isOldestOfItsPeer(Id id) const override;
    int reading() const override { return int(m_reading.size()); }

private:
    struct Connection {
        Id id;
        QHostAddress peer;
    };

    Options m_options;
    std::deque<Connection> m_waiting; // oldest first
    std::deque<Connection> m_reading; // oldest first
};

} // namespace parvane
