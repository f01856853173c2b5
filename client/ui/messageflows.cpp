/*
 * Runs the compose and reading dialogs and passes what the user wrote to the send callback. Each
 * flow opens a modal dialog, waits for its result and then acts on it; reading can lead on to
 * composing. Entries stay in wire bytes from list or message to callback, and are converted only
 * for titles. The two dialogs are reused, so each run sets their title and text anew.
 */
#include "client/ui/messageflows.h"

#include "client/ui/dialogresult.h"
#include "client/ui/textarealines.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/userliststate.h"
#include "client/ui/wiretext.h"
#include "protocol/relaynotice.h"
#include "protocol/wire.h"

#include <QPushButton>

namespace parvane::ui {

namespace {
const QString QuotePrefix = QStringLiteral("> ");
} // namespace

QString addresseeCountTitle(int count) {
    return QStringLiteral("Адресатов: %1").arg(count);
}

// The dialogs and the list are held by reference and must outlive this object. send is called
// without a test and so must be set; the other two callbacks may be empty, which hides their
// buttons.
MessageFlows::MessageFlows(TForm2& compose, TForm3& reading, UserListState& list, SendRequest send,
                           DeliverWhenBack deliverWhenBack, ShowHistory showHistory)
    : m_compose(compose)
    , m_reading(reading)
    , m_list(list)
    , m_send(std::move(send))
    , m_deliverWhenBack(std::move(deliverWhenBack))
    , m_showHistory(std::move(showHistory)) {}

QStringList MessageFlows::compose(const QString& title, const QStringList& text,
                                  const QByteArrayList& addressees) {
    m_compose.setWindowTitle(title);
    m_compose.setAddressees(addressees);
    fillLines(*m_compose.Memo1, text);
    // exec runs an event loop, so the user list can change before it returns.
    if (m_compose.exec() != ResultOk)
        return {};
    return displayedLines(*m_compose.Memo1);
}

void MessageFlows::composeToSelection() {
    const QByteArrayList addressees = selectionRecipients(m_list);
    if (addressees.isEmpty())
        return;
    const bool several = addressees.size() >= 2;
    // The one addressee's entry goes out as received, not as read back from the title.
    const QByteArray addressee = several ? QByteArray() : addressees.first();
    const QString title =
        several ? addresseeCountTitle(int(addressees.size())) : fromWire(addressee);

    const QStringList lines = compose(title, {}, addressees);
    if (lines.isEmpty())
        return;
    const QByteArrayList body = toWire(lines);

    // The list may have been replaced while the dialog was open; it kept the rows still listed
    // selected. A count title is no user entry, so a message to several goes to the rows
    // selected now, even when only one or none of them is left.
    if (m_list.selectedCount() > 1 || several) {
        // Gathered afresh from the rows as they are now. If A and B were chosen and only B is
        // still listed, B alone gets the message.
        QByteArrayList targets;
        for (int row = 0; row < m_list.rowCount(); ++row) {
            if (m_list.isSelected(row))
                targets.append(m_list.entry(row));
        }
        // When none of the chosen rows is left, nothing is sent.
        if (!targets.isEmpty())
            m_send(targets, body);
        return;
    }
    m_send({addressee}, body);
}

// The whole list stays selected even if the dialog is then cancelled; the earlier selection is not
// restored.
void MessageFlows::composeToAll() {
    m_list.selectAll();
    composeToSelection();
}

// Goes to the current row, whatever is selected, and without a dialog. The range test covers an
// empty list and a missing current row.
void MessageFlows::beep() {
    const int row = m_list.currentRow();
    if (row < 0 || row >= m_list.rowCount())
        return;
    m_send({m_list.entry(row)}, {BeepKeyword});
}

// The target is the given entry, so a reply works even when the sender is no longer in the user
// list.
void MessageFlows::composeReply(const QByteArray& sender, const QStringList& text) {
    const QStringList lines = compose(fromWire(sender), text, {sender});
    if (!lines.isEmpty())
        m_send({sender}, toWire(lines));
}

void MessageFlows::composeTo(const QByteArray& entry) {
    composeReply(entry, {});
}

void MessageFlows::read(const QByteArray& sender, const QByteArrayList& body) {
    m_reading.setWindowTitle(fromWire(sender));
    fillLines(*m_reading.Memo1, fromWire(body));
    const std::optional<QByteArray> unreachable = noticedRecipientInBody(body);
    // Both buttons are set on every call, or the choice made for the previous message would
    // remain.
    m_reading.BitBtn4->setVisible(unreachable && m_deliverWhenBack);
    // isHidden and not isVisible: the dialog isn't shown yet, so isVisible would be false for
    // either state of the button.
    m_reading.BitBtn5->setVisible(m_showHistory && m_reading.BitBtn4->isHidden());
    const int result = m_reading.exec();
    // The callbacks are tested again before each call, since calling an empty std::function
    // throws.
    if (result == ResultDeliverWhenBack && unreachable && m_deliverWhenBack) {
        m_deliverWhenBack(*unreachable);
    } else if (result == ResultOk) {
        composeReply(sender, {});
    } else if (result == ResultQuote) {
        // Two blank lines leave room for the answer above the quote: "Привет" gives "", "", ">
        // Привет".
        QStringList quoted{QString(), QString()};
        for (const QString& line : displayedLines(*m_reading.Memo1))
            quoted.append(QuotePrefix + line);
        composeReply(sender, quoted);
    } else if (result == ResultHistory && m_showHistory) {
        m_showHistory(sender);
    }
}

} // namespace parvane::ui
