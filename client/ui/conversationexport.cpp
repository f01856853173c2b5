#include "client/ui/conversationexport.h"

#include "client/history/historyreader.h"
#include "client/ui/historytexts.h"
#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QSaveFile>

namespace parvane::ui {

namespace {
constexpr int ExportPage = 1000;
}

QString conversationText(const HistoryReader& reader, const QByteArray& entry) {
    QString text = texts::conversationHeading(entry) + QLatin1Char('\n');
    const int total = reader.messageCount(entry);
    for (int first = 0; first < total; first += ExportPage) {
        const QList<HistoryMessage> page = reader.page(entry, first, ExportPage);
        if (page.isEmpty())
            break;
        for (const HistoryMessage& message : page)
            text += QLatin1Char('\n') + texts::messageAsText(message, entry) + QLatin1Char('\n');
    }
    return text;
}

std::optional<QString> exportConversation(const HistoryReader& reader, const QByteArray& entry,
                                          const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(conversationText(reader, entry).toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

QString exportFileName(const QByteArray& entry) {
    QString name = fromWire(entryName(entry)).trimmed();
    static const QString Unfit = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : name) {
        if (Unfit.contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return name + QStringLiteral(".txt");
}

} // namespace parvane::ui
