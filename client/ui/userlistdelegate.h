#pragma once
// Paints the rows of the user list (ListBox1DrawItem) and gives each row its 16 px height.

#include <QStyledItemDelegate>
#include <functional>

namespace parvane::ui {

class UserListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Asked on every row painted, so a replaced list or a rename shows at the next repaint.
    using OwnDomainSource = std::function<QByteArray()>;

    explicit UserListDelegate(OwnDomainSource ownDomain, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    OwnDomainSource m_ownDomain;
};

} // namespace parvane::ui
