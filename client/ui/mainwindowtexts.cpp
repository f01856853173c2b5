/*
 * Supplies the wording of the main window: captions, hints, banners, long explanations and the
 * phrases for screen readers. The functions keep nothing between calls; what varies comes in as
 * arguments, and names that arrive as wire bytes pass through fromWire before they join a text.
 * Some texts are built from others, as the tray hint is from the title and the waiting count. Line
 * breaks are a bare CR, which makeMessageBox turns into a line feed for display.
 */
#include "client/ui/mainwindowtexts.h"

#include "client/core/defaults.h"
#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QStringList>

namespace parvane::ui::texts {

namespace {
const QChar CR = u'\r';
}

QString programTitle() {
    return QStringLiteral("Parvane");
}
QString bannerHint() {
    return QStringLiteral("Нажмите двойным щелчком");
}

// Two banners depend on the state: the unreachable server's name and the listener's port are read
// from it at each call, so the caption has to be asked for again when the state changes. The
// others are fixed.
QString bannerCaption(Banner banner, const BannerState& state) {
    switch (banner) {
    case Banner::ServerUnreachable:
        // With a known server "srv1" the caption quotes that name; with none recorded it falls to
        // the general wording below, so no empty quotes appear.
        if (const auto& server = state.unreachableServer())
            return QStringLiteral("Сервер \"") + fromWire(*server) +
                   QStringLiteral("\" недоступен");
        return QStringLiteral("Сервер недоступен");
    case Banner::SettingsUnsaved:
        return QStringLiteral("Невозможно сохранить настройки");
    case Banner::DefaultName:
        return QStringLiteral("Измените своё имя");
    case Banner::PortsClosed:
        return QStringLiteral("Порты не открыты?");
    case Banner::ServerSilent:
        return QStringLiteral("Сервер не отвечает");
    case Banner::ListenerFailed:
        return QStringLiteral("Невозможно открыть порт %1").arg(state.listenerPort());
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new banner is left without a caption.
    return {};
}

// For "Олег" and 2 waiting messages the hint has three lines: "Parvane", "Олег", "Ждут доставки:
// 2". With 0 it has two.
QString trayHint(const QString& userName, int waitingDeliveries) {
    QString hint = programTitle() + CR + userName;
    // The caption is empty when nothing waits; the test keeps a stray CR from ending the hint.
    if (const QString waiting = waitingDeliveriesCaption(waitingDeliveries); !waiting.isEmpty())
        hint += CR + waiting;
    return hint;
}

// One caption has to serve two sources of trouble, so they are ranked. With the unread file behind
// and the history Locked, only the unread file is named; the history's trouble shows once the
// first is over.
QString storageBannerCaption(bool unreadFileBehind, HistoryHealth history) {
    if (unreadFileBehind)
        return QStringLiteral("Невозможно сохранить непрочитанные сообщения");
    switch (history) {
    case HistoryHealth::Good:
        // The empty string stands for "nothing to report", so a new health value that needs a
        // banner must have its own text here.
        return {};
    case HistoryHealth::NoWal:
        return QStringLiteral("История пишется медленно: диск без журнала");
    case HistoryHealth::SetAside:
        return QStringLiteral("История была повреждена: начата новая");
    case HistoryHealth::Locked:
        return QStringLiteral("История занята другой программой");
    case HistoryHealth::ReadOnly:
        return QStringLiteral("История только для чтения: записи ждут");
    case HistoryHealth::Full:
        return QStringLiteral("Диск заполнен: записи истории ждут");
    case HistoryHealth::Unavailable:
        return QStringLiteral("История не ведётся");
    }
    return {};
}

// Zero and negative counts both give an empty string, which trayHint relies on to leave out its
// third line.
QString waitingDeliveriesCaption(int waiting) {
    return waiting > 0 ? QStringLiteral("Ждут доставки: %1").arg(waiting) : QString();
}

QString renamePrompt() {
    return QStringLiteral("Введите имя пользователя");
}
// The name is joined with +, not put in with arg, so a "%1" typed by the user stays as typed. The
// limit of 5 is part of the wording and must be changed here too if the rule changes.
QString nameTooShort(const QString& cleaned) {
    return QStringLiteral("Слишком короткое имя пользователя \"") + cleaned +
           QStringLiteral("\". Должно быть не менее 5 символов");
}
// The \r in the literal is the same line break as CR, written inline because it falls in the
// middle of a text.
QString uncarriedInName(const QString& characters) {
    return QStringLiteral("В имени есть знаки, которых нет в кодировке Windows-1251: ") +
           characters + QStringLiteral(".\rТакое имя нельзя сохранить.");
}
QString uncarriedInMessage(const QString& characters) {
    return QStringLiteral("В сообщении есть знаки, которых нет в кодировке Windows-1251: ") +
           characters + QStringLiteral(".\rОни придут как «?».");
}
QString sendReplacedCaption() {
    return QStringLiteral("Отправить с «?»");
}
QString backToTextCaption() {
    return QStringLiteral("Исправить текст");
}
QString serverPrompt() {
    return QStringLiteral("Введите наименование сервера");
}

// The path stands on its own line after the CR, so a long one doesn't run into the sentence.
QString settingsUnsavedExplained(const QString& settingsPath) {
    // The misspelt word is the program's own text and stays as users know it.
    return QStringLiteral("Невозможно сохранить настрйоки в .ini файл. Возможно- нет доступа на "
                          "запись или создание файла ") +
           CR + settingsPath;
}

// The executable's name is passed in, so the text stays right if the file is renamed. The two port
// numbers are fixed in the wording and don't follow a changed setting.
QString portsClosedExplained(const QString& executableFileName) {
    return QStringLiteral("Если другие пользователи в сети есть, но не отображаются, а также- не "
                          "выводится других ошибок, значит программа ") +
           executableFileName +
           QStringLiteral(" временно заблокирована антивирусом (до разрешения пользователем) или "
                          "межсетевым экраном. Разблокируйте её, откройте порты 50139, 50140 или "
                          "обратитесь к администратору.");
}

QString serverSilentExplained() {
    return QStringLiteral("Сервер доступен, однако списка пользователей от него не получаем");
}

// Takes the port as a number, unlike portsClosedExplained, so the text names the port the caller
// gives.
QString listenerFailedExplained(quint16 port) {
    return QStringLiteral("Порт %1 занят другой программой или недоступен, поэтому сообщения и "
                          "список пользователей не могут быть получены. Закройте ту программу и "
                          "перезапустите эту или обратитесь к администратору.")
        .arg(port);
}

QString menuHint() {
    return QStringLiteral("Меню");
}
QString hideHint() {
    return QStringLiteral("Свернуть");
}

QString composeCaption() {
    return QStringLiteral("Послать сообщение");
}
QString beepCaption() {
    return QStringLiteral("Просигналить");
}
QString cancelCaption() {
    return QStringLiteral("Отмена");
}
QString serviceCaption() {
    return QStringLiteral("Сервис");
}
QString sendByMaskCaption() {
    return QStringLiteral("Сообщение по маске");
}
QString renameCaption() {
    return QStringLiteral("Изменить имя");
}
QString informationCaption() {
    return QStringLiteral(" ");
}
QString aboutCaption() {
    return QStringLiteral("О программе");
}
QString helpCaption() {
    return QStringLiteral("Как пользоваться");
}

QString notReadyYet() {
    return QStringLiteral("Подождите, пока ещё не готово");
}

// join puts a CR between the lines but none after the last: five lines, four breaks. help ends its
// last line with one as well.
QString about() {
    return QStringList{
        QStringLiteral("Parvane"),
        QStringLiteral("Клиент- серверная программа междоменного"),
        QStringLiteral("обмена сообщениями с возможностями"),
        QStringLiteral("широковещательной рассылки с маской "),
        QStringLiteral("по полному имени компьютера в доменной структуре"),
    }
        .join(CR);
}

// The standard name is read from DefaultUserName, so the advice to change it quotes the name in
// use even if that constant changes.
QString help() {
    // The empty strings are blank lines between the paragraphs: each adds only its CR, so two CRs
    // meet there.
    const QStringList lines{
        QStringLiteral("Перво- наперво смените себе имя со стандартного \"") +
            fromWire(DefaultUserName) + QStringLiteral("\" на Ваше. Например: \"Олег Примеров\"."),
        QStringLiteral("Теперь Вы можете отправить себе сообщение дважды нажав на своё имя в "
                       "списке ниже."),
        QString(),
        QStringLiteral("При нажатии на стрелку вверху окна (справа) программа свернётся в трей (к "
                       "часикам). Чтобы развернуть обратно- достаточно один раз нажать на эту "
                       "иконку. Если Вам в это время придёт сообщение- иконка оживёт и окно "
                       "автоматически откроется"),
        QStringLiteral("Чтобы выйти из программы- необходимо воспользоваться меню (кнопка вверху "
                       "слева) и выбрать \"Закрыть программу\""),
        QString(),
        QStringLiteral("Рассылки нескольким пользователям можно делать выделив их в списке. "
                       "Сообщение всем или по маске- через меню \"сервис\"."),
    };
    QString text;
    for (const QString& line : lines)
        text += line + CR; // every line ends with CR, the last one too
    return text;
}

QString mainMenuName() {
    return QStringLiteral("Главное меню");
}
QString listMenuName() {
    return QStringLiteral("Меню пользователей");
}
QString informationMenuName() {
    return QStringLiteral("О программе и справка");
}
QString userListName() {
    return QStringLiteral("Пользователи");
}
QString statusBarName() {
    return QStringLiteral("Строка состояния");
}
// The key is passed in, as text from shownKey can be, so the spoken hint need not repeat a key in
// its wording.
QString unreadButtonDescription(const QString& key) {
    return QStringLiteral("Прочитать самое старое сообщение (%1)").arg(key);
}
// arg applies to the second literal alone, before the join. With "Ctrl+1" the result is "Нажмите
// двойным щелчком или Ctrl+1".
QString bannerDescription(const QString& key) {
    return bannerHint() + QStringLiteral(" или %1").arg(key);
}

// The entry is split while still in wire bytes, and each part is converted on its own.
QString userRowName(const QByteArray& entry) {
    const QByteArray host = entryHost(entry);
    // Without this an entry lacking a host would be read out with a trailing comma and nothing
    // after it.
    if (host.isEmpty())
        return fromWire(entry);
    return fromWire(entryName(entry)) + QStringLiteral(", ") + fromWire(host);
}
QString otherDomainDescription() {
    return QStringLiteral("другой домен");
}

// Speaks the whole entry as received, not split into name and host as userRowName does.
QString arrivalAnnouncement(const QByteArray& senderEntry) {
    return QStringLiteral("Новое сообщение: ") + fromWire(senderEntry);
}

} // namespace parvane::ui::texts
