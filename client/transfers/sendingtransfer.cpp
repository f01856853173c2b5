/*
 * Tracks one outgoing file by two things: the upload to the relay and the answer of each
 * recipient. resumeAt() and sent() move the position until stored(); notice() records answers
 * until the transfer is finished, and settle() works out the state from them once the relay has
 * the file. A finished transfer keeps its state, except that retry() reopens a failure with an
 * error code.
 */
#include "client/transfers/sendingtransfer.h"

#include <algorithm>

namespace parvane::transfers {

using channel::NoticeKind;

SendingTransfer::SendingTransfer(channel::Offer offer)
    : m_offer(std::move(offer)) {
    for (const QByteArray& entry : m_offer.recipients)
        m_recipients.append({entry});
}

bool SendingTransfer::isFinished() const {
    return m_state == State::Done || m_state == State::Declined || m_state == State::Failed ||
           m_state == State::Cancelled;
}

void SendingTransfer::resumeAt(quint64 offset, Clock::time_point now) {
    // After stored() the state can be Offered again while recipients are pending, so m_stored is
    // what stops a second upload.
    if (m_state != State::Offered || m_stored)
        return;
    m_state = State::Uploading;
    // The relay's offset wins over the position reached here: bytes it did not get are sent again.
    m_position = qMin(offset, m_offer.size);
    m_rate.restart();
    m_rate.record(now, m_position);
}

void SendingTransfer::sent(quint64 bytes, Clock::time_point now) {
    if (m_state != State::Uploading)
        return;
    m_position = qMin(m_position + bytes, m_offer.size);
    m_rate.record(now, m_position);
}

std::optional<std::chrono::seconds> SendingTransfer::timeLeft() const {
    return m_rate.timeLeft(m_offer.size - m_position);
}

void SendingTransfer::stored() {
    if (isFinished() || m_stored)
        return;
    m_stored = true;
    m_position = m_offer.size;
    settle();
}

void SendingTransfer::notice(const channel::Notice& notice) {
    if (isFinished())
        return;
    const auto recipient =
        std::find_if(m_recipients.begin(), m_recipients.end(),
                     [&](const Recipient& r) { return r.entry == notice.recipient; });
    if (recipient == m_recipients.end())
        return;
    switch (notice.kind) {
    case NoticeKind::CannotReceive:
        recipient->state = RecipientState::CannotReceive;
        break;
    case NoticeKind::Waiting:
        recipient->state = RecipientState::Away;
        break;
    case NoticeKind::Delivered:
        recipient->state = RecipientState::Delivered;
        break;
    case NoticeKind::Declined:
        recipient->state = RecipientState::Declined;
        break;
    case NoticeKind::Expired:
        recipient->state = RecipientState::Expired;
        break;
    }
    // Before stored() the answer is just noted; settle() takes it into account later.
    settle();
}

// Once stored, the state follows the recipients.
void SendingTransfer::settle() {
    if (!m_stored)
        return;
    const auto any = [this](RecipientState state) {
        return std::any_of(m_recipients.begin(), m_recipients.end(),
                           [state](const Recipient& r) { return r.state == state; });
    };
    // The order decides: Delivered and Away give Waiting, Delivered and Expired give Done,
    // Declined and Expired give Declined. With no recipients the result is Failed.
    if (any(RecipientState::Away))
        m_state = State::Waiting;
    else if (any(RecipientState::Pending))
        m_state = State::Offered;
    else if (any(RecipientState::Delivered))
        m_state = State::Done;
    else if (any(RecipientState::Declined))
        m_state = State::Declined;
    else
        m_state = State::Failed; // nobody could take it, or it expired for all
}

void SendingTransfer::failed(channel::ErrorCode code) {
    if (isFinished())
        return;
    m_state = State::Failed;
    m_failure = code;
}

void SendingTransfer::interrupted() {
    // Back to Offered, as resumeAt() takes no other state.
    if (m_state == State::Uploading)
        m_state = State::Offered;
    m_rate.restart();
}

bool SendingTransfer::cancel() {
    if (isFinished())
        return false;
    m_state = State::Cancelled;
    return true;
}

bool SendingTransfer::retry() {
    // A Failed that came from settle() has no error code and cannot be retried.
    if (m_state != State::Failed || !m_failure)
        return false;
    m_state = State::Offered;
    m_failure.reset();
    return true;
}

} // namespace parvane::transfers
