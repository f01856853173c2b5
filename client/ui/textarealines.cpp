#include "client/ui/textarealines.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace parvane::ui {

QStringList displayedLines(const QPlainTextEdit& area) {
    const QTextDocument* document = area.document();
    const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!block.next().isValid() && text.isEmpty())
            break;
        // Blocks outside the visible part may not be laid out yet.
        if (layout)
            layout->ensureBlockLayout(block);
        const QTextLayout* blockLayout = block.layout();
        if (!blockLayout || blockLayout->lineCount() == 0) {
            lines.append(text);
            continue;
        }
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            QString shown = text.mid(line.textStart(), line.textLength());
            // Shift+Enter breaks a line inside a block; the break itself is not text.
            shown.remove(QChar::LineSeparator);
            lines.append(shown);
        }
    }
    return lines;
}

void fillLines(QPlainTextEdit& area, const QStringList& lines) {
    QString text = lines.join(QLatin1Char('\n'));
    // Without this, an empty last line would be the uncounted one at the end.
    if (!lines.isEmpty() && lines.last().isEmpty())
        text.append(QLatin1Char('\n'));
    area.setPlainText(text);
}

} // namespace parvane::ui
