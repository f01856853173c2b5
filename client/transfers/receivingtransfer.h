#pragma once
// A file offered to this computer by the relay: the user's answer and the relay's chunks move it
// from state to state; the channel's adapter sends what it returns. Plain logic, the clock is the
// caller's.

#include "client/transfers/transferrate.h"
#include "net/channel/messages.h"

#include <optional>

namespace parvane::transfers {

class ReceivingTransfer {
public:
    enum class State {
        Offered, // "Файл от …": waiting for "Сохранить" or "Отклонить"
        Downloading, // also while the channel is down: it goes on when the relay offers it again
        Done,        // saved and checked
        Declined,
        Failed,
        Cancelled, // by the sender, or its keep time on the relay ran out
    };
    using Clock = TransferRate::Clock;

    explicit ReceivingTransfer(channel::Offer offer);

    const channel::Offer& offer() const { return m_offer; }
    State state() const { return m_state; }
    bool isFinished() const;
    std::optional<channel::ErrorCode> failure() const { return m_failure; }

    // The user takes the file; `partial` bytes of it are kept from an earlier attempt.
    std::optional<channel::Accept> accept(quint64 partial, Clock::time_point now);
    // The user declines it, before or during the download.
    std::optional<channel::Decline> decline();
    // The relay offers it again, after a reconnect: a download under way goes on by itself; a
    // failed one is offered to the user once more.
    std::optional<channel::Accept> offeredAgain(quint64 partial, Clock::time_point now);

    // A chunk came; false when it does not follow on or goes past the size (then failed).
    bool received(const channel::Data& data, Clock::time_point now);
    bool isComplete() const { return m_state == State::Downloading && m_position == m_offer.size; }
    // The whole file's SHA-256 was compared: the relay is told it is taken when it matched.
    std::optional<channel::Done> checked(bool matches);

    // What the relay says.
    void cancelled();
    void failed(channel::ErrorCode code);

    quint64 position() const { return m_position; }
    double bytesPerSecond() const { return m_rate.bytesPerSecond(); }
    std::optional<std::chrono::seconds> timeLeft() const;

private:
    channel::Accept start(quint64 partial, Clock::time_point now);
    void fail(channel::ErrorCode code);

    channel::Offer m_offer;
    State m_state = State::Offered;
    quint64 m_position = 0;
    TransferRate m_rate;
    std::optional<channel::ErrorCode> m_failure;
};

} // namespace parvane::transfers
