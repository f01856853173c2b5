#pragma once
// The main window's own texts, exactly as its users see them. A line break inside a message
// box text is a single CR; the message boxes show it as a new line.

#include "client/core/bannerstate.h"
#include "client/history/historyhealth.h"

#include <QString>

namespace parvane::ui::texts {

QString programTitle(); // "Parvane"

QString bannerHint();
// The banner's caption as the state has it: Label2 names the server that failed last.
QString bannerCaption(Banner banner, const BannerState& state);

// "Parvane", CR, the nickname; with messages waiting for a colleague, CR and their count.
QString trayHint(const QString& userName, int waitingDeliveries = 0);
// The banner below the others for the client's own files: the unread file that cannot be
// written, else the history's trouble; empty when all is well.
QString storageBannerCaption(bool unreadFileBehind, HistoryHealth history);
// The status bar's count of messages waiting for a colleague to be back; empty for none.
QString waitingDeliveriesCaption(int waiting);

QString renamePrompt();
QString nameTooShort(const QString& cleaned);
// Characters that Windows-1251 cannot carry, as uncarriedList names them: in a new nickname,
// which is refused; in a message about to be sent, with the question's two answers.
QString uncarriedInName(const QString& characters);
QString uncarriedInMessage(const QString& characters);
QString sendReplacedCaption();
QString backToTextCaption();
QString serverPrompt();

QString settingsUnsavedExplained(const QString& settingsPath);
QString portsClosedExplained(const QString& executableFileName);
QString serverSilentExplained();
QString listenerFailedExplained(quint16 port);

QString menuHint();
QString hideHint();

// The user list's context menu.
QString composeCaption(); // "Послать сообщение"
QString beepCaption();    // "Просигналить"
QString cancelCaption();  // "Отмена"
// The main menu's own items; the ones the tray's menu shares are in desktoptexts.h.
QString serviceCaption();     // "Сервис"
QString sendByMaskCaption();  // "Сообщение по маске"
QString renameCaption();      // "Изменить имя"
QString informationCaption(); // " ": the submenu shows only its picture
QString aboutCaption();       // "О программе"
QString helpCaption();        // "Как пользоваться"

QString notReadyYet(); // "Сообщение по маске"
QString about();
QString help();

// What a screen reader says of the controls that show no text of their own or need more, and
// of the keys that reach them.
QString mainMenuName();        // PopupMenu2
QString listMenuName();        // PopupMenu1
QString informationMenuName(); // the submenu whose caption is a blank
QString userListName();
QString statusBarName();
QString unreadButtonDescription(const QString& key);
QString bannerDescription(const QString& key); // the hint, and the key that does the same
// A row of the user list: "Олег, pc1.office"; an entry without a host as it is.
QString userRowName(const QByteArray& entry);
QString otherDomainDescription(); // a row of another domain than the own
// Said as a message arrives.
QString arrivalAnnouncement(const QByteArray& senderEntry);
} // namespace parvane::ui::texts
