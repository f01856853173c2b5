// The compose and reading dialogs as the user meets them: sizes, places, looks, results.

#include "client/ui/dialogresult.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "tests/client/ui/dialogscript.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane::ui;
using parvane::test::DialogScript;

namespace {

// Shared by both dialogs, whose message areas look alike. Lines wrap at the widget's width
// because, with both scroll bars off, nothing on screen would lead to the part that runs past the
// edge.
void expectMessageAreaLook(const QPlainTextEdit& area) {
    EXPECT_EQ(area.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(area.font().pixelSize(), 16);
    EXPECT_TRUE(area.font().bold());
    EXPECT_EQ(area.palette().color(QPalette::Text), QColor(0x00, 0x00, 0xFF));
    EXPECT_EQ(area.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Each button's picture exists at 16 x 16.
void expectPicture(const QPushButton& button) {
    // An icon can be set and still have nothing to draw, so a pixmap is asked for as well; it is
    // null when the picture did not load.
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    EXPECT_FALSE(button.icon().pixmap(16, 16).isNull()) << button.text().toStdString();
}

TEST(ComposeDialog, LayoutAndLook) {
    TForm2 dialog;
    EXPECT_EQ(dialog.size(), QSize(542, 223));
    // Equal limits make the size fixed. The reading dialog's differ, so that one can be resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint); // else the other hints are not honoured
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(dialog.font().pixelSize(), 13);

    EXPECT_EQ(dialog.Memo1->geometry(), QRect(8, 9, 529, 176));
    EXPECT_FALSE(dialog.Memo1->isReadOnly());
    expectMessageAreaLook(*dialog.Memo1);

    EXPECT_EQ(dialog.BitBtn1->text(), QStringLiteral("Послать"));
    EXPECT_EQ(dialog.BitBtn1->geometry(), QRect(448, 192, 91, 25));
    // Default here, yet Enter typed in the text does not press it, since the text field takes the
    // key for a line break.
    EXPECT_TRUE(dialog.BitBtn1->isDefault());
    expectPicture(*dialog.BitBtn1);
}

TEST(ComposeDialog, ShowingPutsTheCaretAtTheStartWithNothingSelected) {
    TForm2 dialog;
    // Shaped like a quoting reply: two empty lines, then the quote. Position 0 puts the caret
    // above the quote, ready for the answer.
    dialog.Memo1->setPlainText(QStringLiteral("\n\n> quoted"));
    // Leaves the caret at the end with everything selected, so showing the dialog has both to
    // undo; otherwise the first key typed would replace the quote.
    dialog.Memo1->selectAll();
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.Memo1);
    EXPECT_EQ(dialog.Memo1->textCursor().position(), 0);
    EXPECT_FALSE(dialog.Memo1->textCursor().hasSelection());
}

TEST(ComposeDialog, EnterBreaksTheLineAndEscKeepsTheDialogOpen) {
    TForm2 dialog;
    DialogScript script;
    QString text;
    bool openAfterEsc = false;
    // exec() does not return until the dialog closes, so the steps are handed over beforehand and
    // run from inside its loop.
    script.onShow(dialog, [&] {
        QTest::keyClick(dialog.Memo1, Qt::Key_A);
        QTest::keyClick(dialog.Memo1, Qt::Key_Return);
        QTest::keyClick(dialog.Memo1, Qt::Key_B);
        QTest::keyClick(dialog.Memo1, Qt::Key_Escape);
        // Noted here because after exec() the dialog is closed in either case. A plain QDialog
        // would have been rejected by Esc.
        openAfterEsc = dialog.isVisible();
        text = dialog.Memo1->toPlainText();
        // Ends exec(); without a way out at the end of the script the test would hang.
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), ResultOk);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(text, QStringLiteral("a\nb"));
}

TEST(ComposeDialog, CloseBoxGivesCancel) {
    TForm2 dialog;
    DialogScript script;
    script.onShow(dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.exec(), ResultCancel);
}

TEST(ReadingDialog, LayoutAndLook) {
    TForm3 dialog;
    EXPECT_EQ(dialog.size(), QSize(542, 223));
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.font().pixelSize(), 11);

    EXPECT_EQ(dialog.Memo1->geometry(), QRect(8, 8, 529, 177));
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
    expectMessageAreaLook(*dialog.Memo1);

    // The three on the right stand 96 pixels apart, 91 of button and 5 of gap: 256, 352, 448.
    // BitBtn4 is checked apart, being hidden and wider.
    const struct {
        QPushButton* button;
        const char16_t* caption;
        int left;
    } buttons[] = {{dialog.BitBtn1, u"Написать", 256},
                   {dialog.BitBtn2, u"Цитировать", 352},
                   {dialog.BitBtn3, u"Отмена", 448},
                   {dialog.BitBtn5, u"История", 8}};
    dialog.resize(800, 500); // the controls keep their places
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromUtf16(b.caption));
        EXPECT_EQ(b.button->geometry(), QRect(b.left, 192, 91, 25));
        EXPECT_FALSE(b.button->isDefault());
        expectPicture(*b.button);
    }
    // Still 529 wide in a window of 800: the text area does not grow with the dialog either.
    EXPECT_EQ(dialog.Memo1->geometry(), QRect(8, 8, 529, 177));
    // Shown for the relay's notice only, left of the others.
    EXPECT_TRUE(dialog.BitBtn4->isHidden());
    EXPECT_EQ(dialog.BitBtn4->text(), QStringLiteral("Доставить, когда появится"));
    // It ends at 248, 8 pixels short of BitBtn1 at 256.
    EXPECT_EQ(dialog.BitBtn4->geometry(), QRect(8, 192, 240, 25));
}

// The message has the focus as the dialog opens, so that a screen reader reads it; it stays
// read-only, and the keyboard moves through it line by line.
TEST(ReadingDialog, TheMessageHasTheFocusAndTheKeyboardReadsIt) {
    TForm3 dialog;
    dialog.Memo1->setPlainText(QStringLiteral("first\nsecond"));
    // Moves the caret away from the start, so that position 0 below can only come from showing the
    // dialog.
    dialog.Memo1->moveCursor(QTextCursor::End);
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.Memo1);
    EXPECT_EQ(dialog.Memo1->textCursor().position(), 0);
    // Down moves the caret itself, from the first block to the second, and does not merely scroll
    // the view; a reader follows the caret.
    QTest::keyClick(dialog.Memo1, Qt::Key_Down);
    EXPECT_EQ(dialog.Memo1->textCursor().blockNumber(), 1);
    QTest::keyClick(dialog.Memo1, Qt::Key_X);
    QTest::keyClick(dialog.Memo1, Qt::Key_Backspace);
    EXPECT_EQ(dialog.Memo1->toPlainText(), QStringLiteral("first\nsecond"));
}

// All cases run on one dialog, one after the other, so each exec() must give its own result and
// not one left from the case before.
TEST(ReadingDialog, EachWayOutGivesItsResult) {
    TForm3 dialog;
    DialogScript script;
    const struct {
        const char* name;
        std::function<void()> action;
        int result;
    } cases[] = {
        {"Написать", [&] { QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton); }, ResultOk},
        {"Цитировать", [&] { QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton); }, ResultQuote},
        {"Отмена", [&] { QTest::mouseClick(dialog.BitBtn3, Qt::LeftButton); }, ResultCancel},
        {"Доставить, когда появится",
         [&] {
             dialog.BitBtn4->show();
             QTest::mouseClick(dialog.BitBtn4, Qt::LeftButton);
             // Put back as it was, since the cases that follow use the same dialog without this
             // button.
             dialog.BitBtn4->hide();
         },
         ResultDeliverWhenBack},
        {"История", [&] { QTest::mouseClick(dialog.BitBtn5, Qt::LeftButton); }, ResultHistory},
        {"Esc", [&] { QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape); }, ResultCancel},
        {"close box", [&] { dialog.close(); }, ResultCancel},
        // The focus is on the message, and Enter there quotes it; no button is the default
        // one, and Enter on a button presses that one.
        {"Enter in the text", [&] { QTest::keyClick(dialog.Memo1, Qt::Key_Return); }, ResultQuote},
        {"Enter on a button",
         [&] {
             dialog.BitBtn1->setFocus();
             QTest::keyClick(dialog.BitBtn1, Qt::Key_Return);
         },
         ResultOk},
    };
    for (const auto& c : cases) {
        // Set anew for each round, before exec() blocks.
        script.onShow(dialog, c.action);
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
    }
}

TEST(Dialogs, OpenCentredOnTheScreen) {
    TForm2 compose;
    TForm3 reading;
    // The casts give the list one element type; two different dialog classes would not deduce to
    // one.
    for (QDialog* dialog : {static_cast<QDialog*>(&compose), static_cast<QDialog*>(&reading)}) {
        dialog->show();
        const QRect screen = dialog->screen()->availableGeometry();
        // Centres are whole pixels, so an odd and an even size can differ by half a pixel that
        // gets rounded; one pixel in all is allowed for that.
        EXPECT_LE((dialog->frameGeometry().center() - screen.center()).manhattanLength(), 1)
            << dialog->objectName().toStdString();
    }
}

TEST(Dialogs, KeepWhereTheUserMovesThemUntilTheyAreShownAgain) {
    TForm3 reading;
    reading.show();
    const QRect screen = reading.screen()->availableGeometry();
    // Counted from the available area's corner, which need not be 0, 0 where a panel takes up an
    // edge.
    reading.move(screen.topLeft() + QPoint(10, 20));
    // Lets pending events run, so that a late centring would have moved the dialog back by the
    // time its place is compared.
    QTest::qWait(20);
    EXPECT_EQ(reading.frameGeometry().topLeft(), screen.topLeft() + QPoint(10, 20));
    reading.hide();
    // Centring belongs to each showing and not to the first alone, so the user's place is given up
    // here.
    reading.show();
    EXPECT_LE((reading.frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

} // namespace
