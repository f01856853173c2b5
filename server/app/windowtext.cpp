/*
 * Makes the window's texts: the computer name is decoded in the locale's encoding, user entries as
 * windows-1251 whatever the locale, and the panel texts come in the order users, received, sent.
 */
#include "windowtext.h"

#include <QStringDecoder>

namespace parvane {

QString computerLabelText(const QByteArray& computerName) {
    return QString::fromLocal8Bit(computerName) + QStringLiteral(" userlist");
}

QStringList statusPanelTexts(const RelayCounts& counts) {
    return {
        QStringLiteral("Пользователей: ") + QString::number(counts.users),
        QStringLiteral("Принято: ") + QString::number(counts.received) + QStringLiteral(" сообщ."),
        QStringLiteral("Послано: ") + QString::number(counts.sent) + QStringLiteral(" сообщ."),
    };
}

QStringList entryTexts(const QByteArrayList& entries) {
    // One decoder serves the whole list: a character is one byte in this encoding, so nothing
    // half-read carries over to the next entry.
    QStringDecoder decoder("windows-1251");
    QStringList texts;
    texts.reserve(entries.size());
    for (const QByteArray& entry : entries)
        texts.append(decoder(entry));
    return texts;
}

} // namespace parvane
