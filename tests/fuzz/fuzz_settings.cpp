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
    // Values that a line-based format cannot hold (line breaks, edge blanks) may not survive.
    const auto representable = [](const QByteArray& v) {
        return !v.contains('\n') && !v.contains('\r') && v == v.trimmed();
    };
    if (back.minimized != saved.minimized)
        std::abort();
    if (representable(saved.userName) && back.userName != saved.userName)
        std::abort();
    if (representable(saved.serverName) && back.serverName != saved.serverName)
        std::abort();
    return 0;
}
