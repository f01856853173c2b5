// Reads arbitrary bytes as the settings file: nothing may crash, values keep to their length
// limit, and a save followed by a read gives back what was saved.
#include "client/core/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("parvane.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    parvane::SettingsStore store(path);
    const parvane::ClientSettings read = store.read();
    if (read.userName.size() > parvane::MaxSettingLength ||
        read.serverName.size() > parvane::MaxSettingLength)
        std::abort();
    parvane::ClientSettings saved = read;
    saved.minimized = !read.minimized;
    if (!store.save(saved))
        return 0;
    const parvane::ClientSettings back = store.read();
    // A saved file whose Windows-1251 bytes happen to be valid UTF-8 is read as UTF-8 by rule
    // (an administrator's editor writes that); its values need not come back byte for byte.
    QFile savedFile(path);
    if (!savedFile.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray savedBytes = savedFile.readAll();
    const bool readAsUtf8 = parvane::settingsTextInCodePage(savedBytes) != savedBytes;
    // Values that a line-based format cannot hold (line breaks, edge blanks) may not survive.
    const auto representable = [readAsUtf8](const QByteArray& v) {
        return !readAsUtf8 && !v.contains('\n') && !v.contains('\r') && v == v.trimmed();
    };
    if (back.minimized != saved.minimized)
        std::abort();
    if (representable(saved.userName) && back.userName != saved.userName)
        std::abort();
    if (representable(saved.serverName) && back.serverName != saved.serverName)
        std::abort();
    return 0;
}
