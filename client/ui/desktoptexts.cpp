/*
 * Returns the fixed Russian wording of notices, menu captions and the second-start message; these
 * are compile-time string literals, so only the text with a count is composed at run time.
 */
#include "client/ui/desktoptexts.h"

namespace parvane::ui::texts {

QString beepNoticeBody() {
    return QStringLiteral("Подаёт вам звуковой сигнал");
}
QString readNoticeAction() {
    return QStringLiteral("Прочитать");
}

QString pendingSentNoticeBody() {
    return QStringLiteral("Отложенное сообщение отправлено");
}
// The number stands after the colon, so the wording needs no plural forms: 3 gives "Отложенные
// сообщения отправлены: 3".
QString pendingSentCountNoticeBody(int count) {
    return QStringLiteral("Отложенные сообщения отправлены: %1").arg(count);
}
QString colleagueBackNoticeBody() {
    return QStringLiteral("Снова в списке пользователей");
}

QString showWindowCaption() {
    return QStringLiteral("Показать окно");
}
QString sendToAllCaption() {
    return QStringLiteral("Сообщение всем");
}
QString refreshUserListCaption() {
    return QStringLiteral("Обновить список пользователей");
}
QString closeProgramCaption() {
    return QStringLiteral("Закрыть программу");
}

QString otherUsersClientRuns() {
    return QStringLiteral("На этом компьютере Parvane уже запущен другим пользователем.\r"
                          "На одном компьютере может работать только одна копия программы.");
}

} // namespace parvane::ui::texts
