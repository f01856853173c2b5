// Where Qt's translation is looked for: beside the executable first (a copy that brings its
// own Qt), then in the system's Qt.

#include "client/startup/qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Both cases need this file: one copies it beside a made-up executable, the other expects it to be
// found where it stands.
const QString SystemCatalogue =
    QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");

// Installed for the test only.
struct Installed {
    explicit Installed(const QString& executableDirectory)
        : translator(installQtTranslation(*QCoreApplication::instance(), executableDirectory)) {}
    ~Installed() {
        // The translator is null when no catalogue was found. Otherwise it is taken out at the end
        // of each loop pass, so the next case starts without the previous one's texts.
        if (translator)
            QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QTranslator* translator;
};

TEST(QtTranslation, TheCopyBesideTheExecutableComesBeforeTheSystemsAndTranslatesQt) {
    if (!QFile::exists(SystemCatalogue))
        GTEST_SKIP() << "no " << SystemCatalogue.toStdString() << " (qt6-translations-l10n)";
    QTemporaryDir withOwn;
    QTemporaryDir without;
    ASSERT_TRUE(QDir(withOwn.path()).mkdir(QStringLiteral("translations")));
    ASSERT_TRUE(QFile::copy(SystemCatalogue,
                            withOwn.filePath(QStringLiteral("translations/qtbase_ru.qm"))));

    // Both catalogues have the same content, so the translated word cannot tell which was loaded.
    // Only the file path shows that the copy won.
    const std::pair<QString, QString> cases[] = {
        {withOwn.path(), withOwn.filePath(QStringLiteral("translations/qtbase_ru.qm"))},
        {without.path(), SystemCatalogue},
    };
    for (const auto& [executableDirectory, expected] : cases) {
        const Installed installed(executableDirectory);
        ASSERT_NE(installed.translator, nullptr);
        // Canonical paths are compared because a temporary or system directory may be reached
        // through a symbolic link.
        EXPECT_EQ(QFileInfo(installed.translator->filePath()).canonicalFilePath(),
                  QFileInfo(expected).canonicalFilePath());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Отмена"));
    }
    // With both translators gone the source text comes back, so the Russian word above came from
    // them.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

} // namespace
} // namespace parvane
