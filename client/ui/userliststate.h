#pragma once
// What the sending flows ask of the user list (ListBox1), and its QListWidget adapter. Each row
// keeps its entry's wire bytes exactly as received; the text shown is their reading.

#include <QByteArray>
#include <QByteArrayList>

class QListWidget;

namespace parvane::ui {

class UserListState {
public:
    virtual ~UserListState() = default;
    virtual int rowCount() const = 0;
    virtual int selectedCount() const = 0;
    virtual bool isSelected(int row) const = 0;
    // The row's entry as received (Windows-1251 bytes); empty for a row that does not exist.
    virtual QByteArray entry(int row) const = 0;
    // The row that has the focus, selected or not; negative when there is none.
    virtual int currentRow() const = 0;
    virtual void selectAll() = 0;
};

class ListWidgetState final : public UserListState {
public:
    explicit ListWidgetState(QListWidget& list)
        : m_list(list) {}

    int rowCount() const override;
    int selectedCount() const override;
    bool isSelected(int row) const override;
    QByteArray entry(int row) const override;
    int currentRow() const override;
    void selectAll() override;

private:
    QListWidget& m_list;
};

// Whom a message to the selection goes to: every selected row when two or more are, else the
// current row, or the one selected row when there is no current one; none when nothing is
// selected.
QByteArrayList selectionRecipients(const UserListState& list);

// Replaces the rows by these entries, in order, each shown as its text and named for a screen
// reader as userRowName says; nothing is selected.
void setUserRows(QListWidget& list, const QByteArrayList& entries);
// Describes the rows of another domain than the own one as such, and the others not.
void describeDomains(QListWidget& list, const QByteArray& ownDomain);

} // namespace parvane::ui
