#pragma once
// The main window's own texts, exactly as its users see them. A line break inside a message
// box text is a single CR; the message boxes show it as a new line.

#include <QString>

namespace parvane::ui::texts {

QString programTitle();      // "Parvane"
QString defaultUserName();   // the nickname before the user picks one
QString defaultServerName(); // the relay server when none is stored or given

QString bannerHint();
QString serverUnreachable(); // Label2's caption before any failure
QString serverUnreachable(const QString& serverName);
QString settingsUnsaved(); // Label3
QString changeYourName();  // Label4
QString portsClosed();     // Label5
QString serverSilent();    // Label6

QString trayHint(const QString& userName); // "Parvane", CR, the nickname
QString unreadCaption(int count);
QString userCount(int count); // the status bar after each user list

QString renamePrompt();
QString nameTooShort(const QString& cleaned);
QString serverPrompt();

QString settingsUnsavedExplained(const QString& settingsPath);
QString portsClosedExplained(const QString& executableFileName);
QString serverSilentExplained();

QString menuHint();
QString hideHint();

QString notReadyYet(); // "Сообщение по маске"
QString about();
QString help();

} // namespace parvane::ui::texts
