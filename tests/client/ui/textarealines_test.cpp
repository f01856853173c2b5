// Lines of a text area are the displayed lines, as the area wraps them.

#include "client/ui/textarealines.h"
#include "client/ui/tform2.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace parvane::ui;

namespace {

// Each test puts text into Memo1 of a real TForm2 and compares what displayedLines reads from it
// with the expected lines. Two tests set plain text directly, for line breaks and for wrapping;
// the third writes through fillLines and reads back, so its result rests on displayedLines too.
// Where one dialog serves a whole table, each fill has to replace the text of the case before.
TEST(DisplayedLines, CountsLineBreaksButNotOneEmptyLineAtTheEnd) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("\n"), {QString()}},
        {QStringLiteral("\n\n"), {QString(), QString()}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\na\n b "), {QString(), QStringLiteral("a"), QStringLiteral(" b ")}},
        // Shift+Enter breaks inside a block; it is a line break like any other.
        {QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"),
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    TForm2 dialog;
    for (const auto& c : cases) {
        dialog.Memo1->setPlainText(c.text);
        EXPECT_EQ(displayedLines(*dialog.Memo1), c.lines) << c.text.toStdString();
    }
}

TEST(DisplayedLines, ALongLineCountsAsTheLinesItWrapsInto) {
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("слово%1 ").arg(i);
    text += QStringLiteral("\nlast");
    // Also before the dialog was ever shown: the area's width is already in force.
    TForm2 dialog;
    dialog.Memo1->setPlainText(text);
    const QStringList hidden = displayedLines(*dialog.Memo1);
    dialog.show();
    const QStringList shown = displayedLines(*dialog.Memo1);
    EXPECT_EQ(hidden, shown);
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown.last(), QStringLiteral("last"));
    const QFontMetrics metrics(dialog.Memo1->font());
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].startsWith(QStringLiteral("слово"))) << i;
        // A line wrapped at a space keeps that space, which may hang past the edge, so only the
        // trimmed text is measured.
        EXPECT_LE(metrics.horizontalAdvance(shown[i].trimmed()), 529);
    }
    // Wrapped pieces join with nothing between them, since each kept its space; only the real
    // break before "last" gives a newline.
    EXPECT_EQ(shown.mid(0, shown.size() - 1).join(QString()) + QLatin1Char('\n') + shown.last(),
              text);
}

TEST(FillLines, EachLineOnALineOfItsOwn) {
    // A last empty line needs a break of its own: "a" and an empty line read back from "a\n\n",
    // while "a\n" gives only "a".
    const QList<QStringList> cases{
        {},
        {QString()},
        {QString(), QString()},
        {QStringLiteral("a"), QString()},
        {QString(), QString(), QStringLiteral("> a"), QStringLiteral("> b")},
    };
    TForm2 dialog;
    for (const QStringList& lines : cases) {
        fillLines(*dialog.Memo1, lines);
        EXPECT_EQ(displayedLines(*dialog.Memo1), lines)
            << lines.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
