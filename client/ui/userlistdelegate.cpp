#include "userlistdelegate.h"

#include "userrowpainter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace parvane::ui {

UserListDelegate::UserListDelegate(OwnDomainSource ownDomain, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_ownDomain(std::move(ownDomain)) {}

void UserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QColor background = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
    paintUserRow(*painter, option.rect.topLeft(), index.data(Qt::DisplayRole).toString(),
                 m_ownDomain ? m_ownDomain() : QByteArray(), selected, background);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        // Shown whenever the list has the focus, not only after keyboard use.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(QPalette::Base);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

QSize UserListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QFontMetrics metrics(userListFont());
    return QSize(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()), UserRowHeight);
}

} // namespace parvane::ui
