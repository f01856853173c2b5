#pragma once
// Qt's own texts (the standard buttons, the text fields' menus) in the interface's language,
// Russian, whatever the locale: the project's own texts are Russian in the code. Qt's
// translation lies in Qt's translations directory where the system's Qt is used (Debian's
// qt6-translations-l10n), or in "translations" beside the executable where Qt comes with the
// program; the first directory that has it is taken.

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace parvane {

// The directories searched, the first one first.
QStringList qtTranslationDirectories(const QString& executableDirectory);

// Loads Qt's Russian translation into the application, which owns it from then on; none when
// no directory has it.
QTranslator* installQtTranslation(QCoreApplication& application,
                                  const QString& executableDirectory);

} // namespace parvane
