/*
 * Measures and draws the rows of a conversation from the roles its model supplies. sizeHint and
 * paint must agree on the geometry: both build the same BodyLayout at bodyWidth, and both count an
 * optional day header, a gap, the line with time and sender, a gap, the text and a last gap. A
 * change to one of these in paint needs the same change in sizeHint, or texts are clipped or rows
 * overlap. No state is kept between calls, so each call lays the text out afresh.
 */
#include "client/ui/conversationdelegate.h"

#include "client/history/historysearch.h"
#include "client/ui/conversationmodel.h"
#include "client/ui/historytexts.h"
#include "client/ui/messagearea.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace parvane::ui {

namespace {

constexpr int Margin = 6;      // left and right of the row
constexpr int Gap = 3;         // above and below a message, between its lines
constexpr int DayPadding = 6;  // above and below the date separator
constexpr int TextIndent = 46; // the text stands under the sender, right of the time

const QColor TimeColour(0x80, 0x80, 0x80);
const QColor ReceivedColour(0x00, 0x00, 0xFF); // the user list's blue
const QColor SentColour(0x00, 0x70, 0x30);
const QColor NoticeColour(0x80, 0x80, 0x80);
const QColor MatchBackground(0xFF, 0xE0, 0x66);

// States not named here, None among them, take the grey of the time.
QColor stateColour(DeliveryState state) {
    switch (state) {
    case DeliveryState::NotDelivered:
    case DeliveryState::Cancelled:
        return QColor(0xC0, 0x00, 0x00);
    case DeliveryState::Pending:
        return QColor(0xC0, 0x60, 0x00);
    case DeliveryState::DeliveredLater:
        return SentColour;
    default:
        return TimeColour;
    }
}

QFont textFont() {
    return arialFont(13);
}
QFont senderFont() {
    return arialFont(13, true);
}

int dayHeight() {
    return QFontMetrics(textFont()).height() + 2 * DayPadding;
}

// The text laid out in lines at a width; its height is the sum of its lines.
struct BodyLayout {
    // QTextLayout does not break a line at '\n', hence the line separator. It replaces one
    // character by one, so the match spans, counted in the original text, still fit. Lines are
    // stacked by hand, each placed at the height summed so far, and the width is kept at 1 or more
    // because bodyWidth goes negative in a very narrow view.
    BodyLayout(const QString& text, const QList<TextSpan>& matches, int width)
        : layout(QString(text).replace(u'\n', QChar::LineSeparator), textFont()) {
        QList<QTextLayout::FormatRange> formats;
        for (const TextSpan& span : matches) {
            QTextLayout::FormatRange range;
            range.start = span.start;
            range.length = span.length;
            range.format.setBackground(MatchBackground);
            range.format.setForeground(Qt::black);
            formats.append(range);
        }
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
    }

    QTextLayout layout;
    qreal height = 0;
};

// A row 400 wide leaves 400 - 46 - 12 = 342 for the text.
int bodyWidth(const QStyleOptionViewItem& option) {
    return option.rect.width() - TextIndent - 2 * Margin;
}

QList<TextSpan> matchesOf(const QModelIndex& index) {
    return index.data(ConversationModel::MatchesRole).value<QList<TextSpan>>();
}

} // namespace

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // A view asks with the viewport's width.
    int width = option.rect.width();
    // The viewport's width replaces that of the option's rectangle; without an item view the
    // rectangle's own width stands.
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    QStyleOptionViewItem sized = option;
    sized.rect.setWidth(width);
    // Matches are left out because they change only colours, never the font, so the height is the
    // same as with them.
    const BodyLayout body(index.data(Qt::DisplayRole).toString(), {}, bodyWidth(sized));
    const int header = index.data(ConversationModel::StartsDayRole).toBool() ? dayHeight() : 0;
    const int metaLine = QFontMetrics(senderFont()).height();
    // The body's height is fractional and is rounded up, so that the last line is not cut.
    return QSize(width, header + Gap + metaLine + Gap + int(std::ceil(body.height)) + Gap);
}

void ConversationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The painter is shared with the view's other rows, so its pen, font and brush are put back at
    // the end.
    painter->save();
    QRect rect = option.rect;
    const auto message = index.data(ConversationModel::MessageRole).value<HistoryMessage>();

    if (index.data(ConversationModel::StartsDayRole).toBool()) {
        const QRect day(rect.left(), rect.top(), rect.width(), dayHeight());
        painter->setFont(textFont());
        painter->setPen(TimeColour);
        const QString text = texts::dayText(message.time.date());
        // The 16 leaves 8 on either side of the date: a text 84 wide makes 100, and the two rules
        // stop 50 from the centre.
        const int textWidth = painter->fontMetrics().horizontalAdvance(text) + 16;
        painter->drawText(day, Qt::AlignCenter, text);
        const int y = day.center().y();
        painter->drawLine(day.left() + Margin, y, day.center().x() - textWidth / 2, y);
        painter->drawLine(day.center().x() + textWidth / 2, y, day.right() - Margin, y);
        // The rest of the row starts below the separator, so the selection and the focus frame
        // leave the date out. QRect's bottom is its last pixel row: a header 30 high from 0 ends
        // at 29, and the message starts at 30.
        rect.setTop(day.bottom() + 1);
    }

    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(rect, option.palette.color(QPalette::Highlight));
    // When the row is selected this colour replaces the ones for time, sender, state and notice,
    // which might not show on the highlight. Matches keep their own black on yellow.
    const QColor textColour =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    // Time, sender, state.
    const QFontMetrics senderMetrics(senderFont());
    int x = rect.left() + Margin;
    const int baseline = rect.top() + Gap + senderMetrics.ascent();
    painter->setFont(textFont());
    painter->setPen(selected ? textColour : TimeColour);
    painter->drawText(x, baseline, texts::timeText(message.time));
    x = rect.left() + Margin + TextIndent;
    const QString sender = index.data(ConversationModel::SenderRole).toString();
    // The direction is tested first, so the grey of a notice applies only to what was not sent.
    QColor senderColour = message.direction == HistoryDirection::Sent ? SentColour
                          : message.kind == HistoryKind::Notice       ? NoticeColour
                                                                      : ReceivedColour;
    painter->setFont(senderFont());
    painter->setPen(selected ? textColour : senderColour);
    painter->drawText(x, baseline, sender);
    x += senderMetrics.horizontalAdvance(sender);
    const auto state = DeliveryState(index.data(ConversationModel::StateRole).toInt());
    if (state != DeliveryState::None) {
        QString detail = QStringLiteral("  ·  ") + texts::deliveryStateText(state);
        // The state is the one at this conversation's colleague, while the count covers all
        // recipients of the message.
        if (message.recipients.size() > 1)
            detail +=
                QStringLiteral(", ") + texts::recipientCountText(int(message.recipients.size()));
        painter->setFont(textFont());
        painter->setPen(selected ? textColour : stateColour(state));
        painter->drawText(x, baseline, detail);
    }

    // The text.
    const BodyLayout body(index.data(Qt::DisplayRole).toString(), matchesOf(index),
                          bodyWidth(option));
    painter->setPen(message.kind == HistoryKind::Text || selected ? textColour : NoticeColour);
    body.layout.draw(painter, QPointF(rect.left() + Margin + TextIndent,
                                      rect.top() + Gap + senderMetrics.height() + Gap));

    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond the rectangle at the right and bottom, so
        // it is shrunk to stay within the row.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

} // namespace parvane::ui
