/*
 * Tracks one incoming file by state and byte position, and returns the message to send, or nothing
 * when a call does not fit the state. accept() or offeredAgain() leads to start(), received()
 * moves the position up to the offered size, and checked() ends the download. The position stays
 * at or below that size, which the unsigned subtractions rely on.
 */
#include "client/transfers/receivingtransfer.h"

namespace parvane::transfers {

using channel::ErrorCode;

ReceivingTransfer::ReceivingTransfer(channel::Offer offer)
    : m_offer(std::move(offer)) {}

bool ReceivingTransfer::isFinished() const {
    return m_state == State::Done || m_state == State::Declined || m_state == State::Failed ||
           m_state == State::Cancelled;
}

channel::Accept ReceivingTransfer::start(quint64 partial, Clock::time_point now) {
    m_state = State::Downloading;
    m_failure.reset();
    // A partial file longer than the offer is not this file's beginning.
    m_position = partial <= m_offer.size ? partial : 0;
    // Measuring starts anew with the kept bytes as its first sample.
    m_rate.restart();
    m_rate.record(now, m_position);
    return channel::Accept{m_offer.id, m_position};
}

std::optional<channel::Accept> ReceivingTransfer::accept(quint64 partial, Clock::time_point now) {
    if (m_state != State::Offered)
        return std::nullopt;
    return start(partial, now);
}

std::optional<channel::Decline> ReceivingTransfer::decline() {
    if (m_state != State::Offered && m_state != State::Downloading)
        return std::nullopt;
    m_state = State::Declined;
    return channel::Decline{m_offer.id};
}

std::optional<channel::Accept> ReceivingTransfer::offeredAgain(quint64 partial,
                                                               Clock::time_point now) {
    // A failed download just goes back to Offered and returns nothing, so accept() must follow;
    // one under way restarts at `partial`.
    if (m_state == State::Failed)
        m_state = State::Offered;
    if (m_state != State::Downloading)
        return std::nullopt;
    return start(partial, now);
}

bool ReceivingTransfer::received(const channel::Data& data, Clock::time_point now) {
    if (m_state != State::Downloading)
        return false;
    if (data.offset != m_position) {
        fail(ErrorCode::WrongOffset);
        return false;
    }
    // With size 100 and position 90, a chunk of 10 fits and one of 11 fails; written as a
    // subtraction, the test cannot overflow.
    if (quint64(data.bytes.size()) > m_offer.size - m_position) {
        fail(ErrorCode::SizeMismatch);
        return false;
    }
    m_position += quint64(data.bytes.size());
    m_rate.record(now, m_position);
    return true;
}

std::optional<channel::Done> ReceivingTransfer::checked(bool matches) {
    // The result counts only while the download is under way with its last byte in, so a second
    // call returns nothing.
    if (!isComplete())
        return std::nullopt;
    if (!matches) {
        fail(ErrorCode::HashMismatch);
        return std::nullopt;
    }
    m_state = State::Done;
    return channel::Done{m_offer.id};
}

void ReceivingTransfer::cancelled() {
    if (!isFinished())
        m_state = State::Cancelled;
}

void ReceivingTransfer::failed(ErrorCode code) {
    if (!isFinished())
        fail(code);
}

void ReceivingTransfer::fail(ErrorCode code) {
    m_state = State::Failed;
    m_failure = code;
}

std::optional<std::chrono::seconds> ReceivingTransfer::timeLeft() const {
    return m_rate.timeLeft(m_offer.size - m_position);
}

} // namespace parvane::transfers
