/*
 * Paints a user row in two layers and decides the name's colour by comparing host domains.
 * paintUserRow takes readable text and turns it back into wire bytes, because the entry functions
 * and the domain comparison work on those.
 */
#include "client/ui/userrowpainter.h"

#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QFontMetrics>
#include <QPainter>

namespace parvane::ui {

QFont userListFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

QByteArray ownDomain(const QByteArrayList& entries, const QByteArray& nickname) {
    return hostDomain(entryHost(findOwnEntry(entries, nickname)));
}

bool isOtherDomain(const QByteArray& entry, const QByteArray& ownDomain) {
    // An exact byte comparison, so a difference in letter case makes another domain. With an empty
    // own domain, an entry that has a domain counts as foreign.
    return hostDomain(entryHost(entry)) != ownDomain;
}

QColor nameColour(const QByteArray& entry, const QByteArray& ownDomain, bool selected) {
    if (selected)
        return SelectedNameColour;
    return isOtherDomain(entry, ownDomain) ? OtherDomainNameColour : UserNameColour;
}

namespace {

// Text with an opaque background behind its cells only.
void writeText(QPainter& painter, const QPoint& topLeft, const QString& text, const QColor& colour,
               const QColor& background) {
    const QFontMetrics metrics(painter.font());
    painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())),
                     background);
    painter.setPen(colour);
    // drawText takes the baseline, so the ascent is added to keep the text inside the filled box.
    painter.drawText(topLeft + QPoint(0, metrics.ascent()), text);
}

} // namespace

void paintUserRow(QPainter& painter, const QPoint& topLeft, const QString& entry,
                  const QByteArray& ownDomain, bool selected, const QColor& textBackground) {
    painter.save();
    painter.setFont(userListFont());
    writeText(painter, topLeft, entry, UserHostColour, textBackground);
    const QByteArray wireEntry = toWire(entry);
    // Must come second: drawn from the same corner, its opaque background covers the silver name
    // beneath.
    writeText(painter, topLeft, fromWire(entryName(wireEntry)),
              nameColour(wireEntry, ownDomain, selected), textBackground);
    painter.restore();
}

} // namespace parvane::ui
