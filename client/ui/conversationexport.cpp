#include "client/ui/conversationexport.h"

#include "client/history/historyreader.h"
#include "client/ui/historytexts.h"
#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QSaveFile>

namespace parvane::ui {

namespace {

constexpr int ExportPage = 1000;

// QFileDevice reports a write that the disk cut short as a smaller count, without an error:
// the rest is written again, so that a failure ends with its reason. Buffered bytes fail only
// at the flush.
bool writeAll(QSaveFile& file, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return file.flush();
}

} // namespace

std::optional<QString> conversationText(const HistoryReader& reader, const QByteArray& entry) {
    QString text = texts::conversationHeading(entry) + QLatin1Char('\n');
    const int total = reader.messageCount(entry);
    for (int first = 0; first < total; first += ExportPage) {
        const QList<HistoryMessage> page = reader.page(entry, first, ExportPage);
        if (page.size() < std::min(ExportPage, total - first))
            return std::nullopt; // the history went away or cannot be read
        for (const HistoryMessage& message : page)
            text += QLatin1Char('\n') + texts::messageAsText(message, entry) + QLatin1Char('\n');
    }
    return text;
}

std::optional<QString> exportConversation(const HistoryReader& reader, const QByteArray& entry,
                                          const QString& path) {
    const std::optional<QString> text = conversationText(reader, entry);
    if (!text)
        return texts::historyUnreadable();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!writeAll(file, text->toUtf8())) {
        const QString reason = file.errorString();
        file.cancelWriting(); // the temporary goes, what was at path stays
        return reason;
    }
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
    // A nickname of ".." becomes "_..", so the name is neither empty nor a hidden file.
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return name + QStringLiteral(".txt");
}

} // namespace parvane::ui
