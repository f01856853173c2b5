// The standard message boxes and the text question.

#include "client/startup/qttranslation.h"
#include "client/ui/messageboxes.h"
#include "tests/client/ui/dialogscript.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace parvane::ui;
using parvane::test::DialogScript;

namespace {

// The sample text holds one carriage return between lines and one at the very end, so a conversion
// that trims or misses the last one fails too.
TEST(MessageBoxes, TitleIconOneOkAndCrAsLineBreak) {
    const struct {
        MessageKind kind;
        const char* title;
        QMessageBox::Icon icon;
    } kinds[] = {{MessageKind::Error, "Error", QMessageBox::Critical},
                 {MessageKind::Warning, "Warning", QMessageBox::Warning},
                 {MessageKind::Information, "Information", QMessageBox::Information}};
    for (const auto& k : kinds) {
        const auto box = makeMessageBox(nullptr, k.kind, QStringLiteral("one\rtwo <b>3</b>\r"));
        EXPECT_EQ(box->windowTitle(), QLatin1String(k.title));
        EXPECT_EQ(box->icon(), k.icon);
        // A fatal check, because first() on the next line needs a non-empty list.
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));
        EXPECT_EQ(box->text(), QStringLiteral("one\ntwo <b>3</b>\n"));
        // Plain text keeps "<b>3</b>" as literal characters; Qt's default format, AutoText, could
        // render it as bold.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

// Going back to the text is the default and Esc's answer: nothing goes out by a stray key.
TEST(MessageBoxes, TheSendReplacedQuestionNamesTheCharactersAndDefaultsToGoingBack) {
    const auto box = makeSendReplacedQuestion(nullptr, QStringLiteral("«😀» (U+1F600)"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(box->text(), QStringLiteral("В сообщении есть знаки, которых нет в кодировке "
                                          "Windows-1251: «😀» (U+1F600).\nОни придут как «?»."));
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Исправить текст"));
    EXPECT_EQ(box->escapeButton(), box->defaultButton());
    // The other button is found by elimination, so the order of buttons() doesn't matter: with two
    // buttons and one of them Esc's, the body runs once.
    for (QAbstractButton* button : box->buttons()) {
        if (button != box->escapeButton()) {
            EXPECT_EQ(button->text(), QStringLiteral("Отправить с «?»"));
            EXPECT_EQ(box->buttonRole(button), QMessageBox::AcceptRole);
        }
    }
}

TEST(MessageBoxes, OpensCentredOnTheScreen) {
    const auto box = makeMessageBox(nullptr, MessageKind::Information, QStringLiteral("text"));
    box->show();
    const QRect screen = box->screen()->availableGeometry();
    // QRect::center() rounds to whole pixels, so a centred box may be off by one.
    // manhattanLength() adds both axes: (1, 0) passes, (1, 1) gives 2 and fails.
    EXPECT_LE((box->frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

TEST(TextQuestion, OkGivesTheTypedTextCancelThePrefill) {
    DialogScript script;
    QInputDialog* shown = nullptr;
    const auto answer = [&](bool ok) {
        // Filled in by the timer's lambda and checked after askText returns. The timer has to be
        // queued first, because askText doesn't return until the dialog is closed, and it is the
        // dialog's own event loop that runs the lambda.
        QString selected;
        int maxLength = 0;
        // The question is built inside askText; find it once it is up.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible())
                    shown = d;
            ASSERT_NE(shown, nullptr);
            auto* field = shown->findChild<QLineEdit*>();
            // Read before any typing, which would replace the selection.
            selected = field->selectedText();
            maxLength = field->maxLength();
            // The keys overwrite the selected prefill, so the field holds "typed" and not
            // "prefilltyped".
            QTest::keyClicks(field, QStringLiteral("typed"));
            ok ? shown->accept() : shown->reject();
        });
        const QString result = askText(nullptr, QStringLiteral("Title"), QStringLiteral("Prompt"),
                                       QStringLiteral("prefill"));
        EXPECT_EQ(selected, QStringLiteral("prefill"));
        EXPECT_EQ(maxLength, AskTextMaxLength);
        return result;
    };
    EXPECT_EQ(answer(true), QStringLiteral("typed"));
    // The same keys were typed here, so this shows that cancelling drops the edit.
    EXPECT_EQ(answer(false), QStringLiteral("prefill"));
}

// Qt's own texts in the interface's language: the question's Cancel and the text field's
// menu; "OK" stays as the message boxes write it.
TEST(TextQuestion, WithQtsTranslationCancelAndTheFieldsMenuAreRussian) {
    // Installed before the dialog is built, so that its button texts are looked up through the
    // translator.
    QTranslator* translator =
        parvane::installQtTranslation(*QCoreApplication::instance(), QString());
    if (!translator)
        GTEST_SKIP() << "no Qt translation (qt6-translations-l10n)";
    const auto dialog = makeTextQuestion(nullptr, QString(), QStringLiteral("Введите имя"),
                                         QStringLiteral("Инкогнито"));
    QStringList buttons;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        buttons.append(button->text().remove(QLatin1Char('&')));
    // findChildren follows the object tree, not a promised button order. Sorted by code point, the
    // Latin "OK" comes before the Cyrillic word.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Отмена")}));

    // The caller owns this menu. Declared after the dialog, it is destroyed first, before its
    // parent field could delete it.
    const std::unique_ptr<QMenu> menu(dialog->findChild<QLineEdit*>()->createStandardContextMenu());
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Qt may append the shortcut after a tab: "Вырезать\tCtrl+X" is cut to "Вырезать".
        if (!action->isSeparator())
            items.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
    }
    // Unlike the buttons, the entries are compared in menu order.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Отменить действие"),
                                  QStringLiteral("Повторить действие"), QStringLiteral("Вырезать"),
                                  QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                                  QStringLiteral("Удалить"), QStringLiteral("Выделить всё")}));
    // The translator acts on the whole application, so it is taken out here to keep later tests in
    // the same process unaffected, then deleted.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
