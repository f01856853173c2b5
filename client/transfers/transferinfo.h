#pragma once
// What a window shows of one transfer, as a value: made from the transfer's state machine by
// the engine and handed across threads, so the window never touches a transfer itself.

#include "client/transfers/sendingtransfer.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <chrono>
#include <optional>

namespace parvane::transfers {

struct TransferInfo {
    enum class Direction { Sending, Receiving };
    enum class Phase {
        Preparing,   // a file to send being read for its SHA-256
        Queued,      // ready to send, after the ones going now
        Offered,     // sending: waiting for the relay or the recipients; receiving: for the user
        Uploading,   // bytes going to the relay
        Downloading, // bytes coming from the relay, also while the channel is down
        Waiting,     // stored on the relay; a recipient is away and gets it when he is back
        Done,        // sent and taken, or received, checked and saved
        Declined,
        Failed,
        Cancelled,
    };
    // Why a transfer failed.
    enum class Fault {
        None,
        Relay,            // the relay refused it: relayError says why
        SourceUnreadable, // the file to send cannot be read
        SourceChanged,    // the file to send changed while it went
        DiskFailure,      // the received file cannot be written here
        HashMismatch,     // the received bytes are not the file offered
    };

    QUuid id;
    Direction direction = Direction::Sending;
    Phase phase = Phase::Preparing;
    QString name;
    QString folder;   // the path below the folder sent, "/" between parts; empty for a file
    QString path;     // sending: the file sent; receiving: where it was saved, once done
    quint64 size = 0; // known once prepared
    quint64 position = 0;
    double bytesPerSecond = 0;
    std::optional<std::chrono::seconds> timeLeft;
    QByteArray sender; // receiving: the sender's entry
    QList<SendingTransfer::Recipient> recipients;
    Fault fault = Fault::None;
    channel::ErrorCode relayError = channel::ErrorCode::Malformed; // with Fault::Relay

    bool isFinished() const {
        return phase == Phase::Done || phase == Phase::Declined || phase == Phase::Failed ||
               phase == Phase::Cancelled;
    }
    bool operator==(const TransferInfo&) const = default;
};

} // namespace parvane::transfers

Q_DECLARE_METATYPE(parvane::transfers::TransferInfo)
