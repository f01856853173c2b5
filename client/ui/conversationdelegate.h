#pragma once
// Paints the rows of a conversation: a date separator above the first message of each day,
// then the time, who it is from (and for a sent message its state at this colleague), and the
// text wrapped to the view's width, with the search's matches highlighted.

#include <QStyledItemDelegate>

namespace parvane::ui {

class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace parvane::ui
