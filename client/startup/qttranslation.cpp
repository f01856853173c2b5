/*
 * Looks for Qt's Russian catalogue beside the executable first, then in Qt's own directory, and
 * installs the first one that loads.
 */
#include "client/startup/qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace parvane {

namespace {
const QString CatalogueName = QStringLiteral("qtbase_ru");
} // namespace

QStringList qtTranslationDirectories(const QString& executableDirectory) {
    return {QDir(executableDirectory).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* installQtTranslation(QCoreApplication& application,
                                  const QString& executableDirectory) {
    // Owned here until a load succeeds, so it is deleted when no directory has the catalogue.
    auto translator = std::make_unique<QTranslator>();
    for (const QString& directory : qtTranslationDirectories(executableDirectory)) {
        if (translator->load(CatalogueName, directory)) {
            // The application becomes the parent before release() gives up ownership; the returned
            // pointer is not the caller's to delete.
            translator->setParent(&application);
            QCoreApplication::installTranslator(translator.get());
            return translator.release();
        }
    }
    return nullptr;
}

} // namespace parvane
