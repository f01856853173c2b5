/*
 * Turns the relay's counters, the spool's counters and raw name bytes into the strings on display,
 * each function building its result from its arguments alone.
 */
#include "server/window/windowtext.h"

#include "protocol/wiretext.h"
#include "server/filerelay/sizetext.h"

namespace parvane {

// The name is decoded by the system locale, not as Windows-1251 like the entries.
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
    return textFrom1251(entries);
}

QString filesText(const spool::SpoolCounters& spooled) {
    QString text = QStringLiteral("Файлов: ") + QString::number(spooled.files) +
                   QStringLiteral(" (") +
                   files::sizeText(spooled.bytes, files::SizeUnits::Russian) + u')';
    // At zero uploads the suffix is left out, so an idle spool shows just count and size.
    if (spooled.uploading > 0)
        text += QStringLiteral(", загружается: ") + QString::number(spooled.uploading);
    return text;
}

} // namespace parvane
