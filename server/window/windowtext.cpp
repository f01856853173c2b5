#include "server/window/windowtext.h"

#include "protocol/wiretext.h"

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
    return textFrom1251(entries);
}

} // namespace parvane
