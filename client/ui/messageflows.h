#pragma once
// The flows that send text from the compose and reading dialogs: to the selected users, to
// all users, a beep, and reading a message with writing back or quoting it. The main window's
// N1Click, N10Click, N2Click and BitBtn1Click call these.

#include <QByteArrayList>
#include <QStringList>
#include <functional>

namespace parvane::ui {

class TForm2;
class TForm3;
class UserListState;

class MessageFlows {
public:
    // One message to the relay server: a request to each target line, in order, with the same
    // body, as wire text. Empty body lines are the sender's to replace.
    using SendRequest =
        std::function<void(const QByteArrayList& targets, const QByteArrayList& body)>;
    // "Доставить, когда появится" on the relay's notice that this entry was unreachable.
    using DeliverWhenBack = std::function<void(const QByteArray& entry)>;
    // The history window for a colleague's entry.
    using ShowHistory = std::function<void(const QByteArray& entry)>;

    MessageFlows(TForm2& compose, TForm3& reading, UserListState& list, SendRequest send,
                 DeliverWhenBack deliverWhenBack = {}, ShowHistory showHistory = {});

    // N1Click: compose to the selected rows; nothing when the list or the selection is empty.
    void composeToSelection();
    // N10Click: select every row, then compose to the selection.
    void composeToAll();
    // N2Click: the body "BEEP" to the current item.
    void beep();
    // BitBtn1Click, after TakeOldestUnread gave the sender entry and the body lines. The
    // relay's notice offers "Доставить, когда появится" for the entry it names; any other
    // message "История", the sender's history.
    void read(const QByteArray& sender, const QByteArrayList& body);
    // The compose dialog to this entry, sent to it as given ("Написать" in the history).
    void composeTo(const QByteArray& entry);

private:
    // Shows the compose dialog with this title and text, for these addressees; the lines to
    // send, or none when the user closed it or left it empty.
    QStringList compose(const QString& title, const QStringList& text,
                        const QByteArrayList& addressees);
    // Written back to the sender's entry as it arrived; the title is its reading.
    void composeReply(const QByteArray& sender, const QStringList& text);

    TForm2& m_compose;
    TForm3& m_reading;
    UserListState& m_list;
    SendRequest m_send;
    DeliverWhenBack m_deliverWhenBack;
    ShowHistory m_showHistory;
};

// The compose dialog's title for several recipients: "Адресатов: " and their number.
QString addresseeCountTitle(int count);

} // namespace parvane::ui
