#pragma once
// What the sending flows ask of the user list (ListBox1), and its QListWidget adapter.

#include <QString>

class QListWidget;

namespace parvane::ui {

class UserListState {
public:
    virtual ~UserListState() = default;
    virtual int rowCount() const = 0;
    virtual int selectedCount() const = 0;
    virtual bool isSelected(int row) const = 0;
    virtual QString entry(int row) const = 0;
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
    QString entry(int row) const override;
    int currentRow() const override;
    void selectAll() override;

private:
    QListWidget& m_list;
};

} // namespace parvane::ui
