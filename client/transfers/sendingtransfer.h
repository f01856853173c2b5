#pragma once
// A file on its way from this computer through the relay: what the relay and the user say moves
// it from state to state; the channel's adapter sends what it asks for. Plain logic, the clock is
// the caller's.

#include "client/transfers/transferrate.h"
#include "net/channel/messages.h"

#include <QList>
#include <optional>

namespace parvane::transfers {

class SendingTransfer {
public:
    enum class State {
        Offered,   // waiting for the relay, or for the recipients to answer
        Uploading, // bytes going to the relay
        Waiting,   // stored on the relay; a recipient is away and gets it when he is back
        Done,      // taken by at least one recipient, and every recipient has settled
        Declined,  // every recipient who could take it declined
        Failed,
        Cancelled,
    };
    enum class RecipientState { Pending, Away, Delivered, Declined, CannotReceive, Expired };
    struct Recipient {
        QByteArray entry;
        RecipientState state = RecipientState::Pending;
        bool operator==(const Recipient&) const = default;
    };
    using Clock = TransferRate::Clock;

    explicit SendingTransfer(channel::Offer offer);

    // What the relay is sent to start the upload, and again to go on with it.
    const channel::Offer& offer() const { return m_offer; }
    State state() const { return m_state; }
    bool isFinished() const;
    const QList<Recipient>& recipients() const { return m_recipients; }
    // The relay's reason, once failed.
    std::optional<channel::ErrorCode> failure() const { return m_failure; }

    // What the relay says.
    void resumeAt(quint64 offset, Clock::time_point now);
    void stored();
    void notice(const channel::Notice& notice);
    void failed(channel::ErrorCode code);
    // The channel broke; the upload waits to be offered again.
    void interrupted();

    // What the user does. True when the relay is to hear of it: Cancel, or the offer again.
    bool cancel();
    bool retry();

    // The adapter wrote `bytes` more of the file to the channel.
    void sent(quint64 bytes, Clock::time_point now);
    // Where the next chunk begins.
    quint64 position() const { return m_position; }
    bool wantsData() const { return m_state == State::Uploading && m_position < m_offer.size; }
    double bytesPerSecond() const { return m_rate.bytesPerSecond(); }
    std::optional<std::chrono::seconds> timeLeft() const;

private:
    void settle();

    channel::Offer m_offer;
    QList<Recipient> m_recipients;
    State m_state = State::Offered;
    bool m_stored = false;
    quint64 m_position = 0;
    TransferRate m_rate;
    std::optional<channel::ErrorCode> m_failure;
};

} // namespace parvane::transfers
