/*
 * Draws a user list row by passing its text, the own domain and the selection state to
 * paintUserRow, then adds a focus frame. The base class's paint is not called, so the style draws
 * nothing of the item here.
 */
#include "client/ui/userlistdelegate.h"

#include "client/ui/userrowpainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QStyle>

namespace parvane::ui {

UserListDelegate::UserListDelegate(OwnDomainSource ownDomain, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_ownDomain(std::move(ownDomain)) {}

void UserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QColor background = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
    // Without a domain source the own domain is empty, so unselected entries that do have a domain
    // get the other-domain colour.
    paintUserRow(*painter, option.rect.topLeft(), index.data(Qt::DisplayRole).toString(),
                 m_ownDomain ? m_ownDomain() : QByteArray(), selected, background);

    if (option.state & QStyle::State_HasFocus) {
        // A thin dotted frame: the styles' own focus frames for item views tint the whole row,
        // which would hide the row's colours.
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past its rectangle's width and height, so a 100 by
        // 16 row is drawn as 99 by 15 to stay inside.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

QSize UserListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Measured in the font that paintUserRow sets, not the one in the option.
    const QFontMetrics metrics(userListFont());
    return QSize(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()), UserRowHeight);
}

} // namespace parvane::ui
