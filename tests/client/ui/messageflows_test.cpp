// The sending flows on the real dialogs and a real list, with a sender that records requests.

#include "client/ui/dialogresult.h"
#include "client/ui/messageflows.h"
#include "client/ui/textarealines.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/userliststate.h"
#include "protocol/wire.h"
#include "tests/client/ui/dialogscript.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane::ui;
using parvane::test::DialogScript;

namespace {

// One recipient with the body it was sent. The defaulted equality compares target and lines in
// order, so whole vectors of requests can be checked with a single EXPECT_EQ that also fixes the
// order of recipients.
struct Request {
    QByteArray target;
    QByteArrayList body;
    bool operator==(const Request&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Request. Body lines are joined with '|', so a body of two empty lines prints as [|].
void PrintTo(const Request& request, std::ostream* out) {
    *out << request.target.toStdString() << " <- [" << request.body.join('|').toStdString() << "]";
}

// Tests refer to these entries by row number, and target(row) turns the same number into the
// expected bytes. Reordering them changes what the row lists throughout the tests mean.
const QStringList Users{QStringLiteral("Анна (pc1.corp)"), QStringLiteral("Борис (pc2.corp)"),
                        QStringLiteral("Вера (pc3.corp)"), QStringLiteral("Глеб (pc4.corp)")};

// Key by key, Cyrillic and emoji included (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An emoji such as U+1F600 takes two QChars. Both halves go into one key event, as a lone
        // surrogate is not a character.
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        // Key_unknown carries no editing command, so the widget has just the event's text to act
        // on.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        // Steps over the low surrogate: for a pair this adds 1 and the loop's own increment adds
        // the other 1; for a single unit it adds 0.
        i += length - 1;
    }
}

// GoogleTest builds a new fixture for each test, so dialogs, list and records start fresh. A test
// registers its action with the script first and then calls a flow; by the time the flow returns,
// the dialog has been answered and the results can be checked.
class MessageFlowsTest : public ::testing::Test {
protected:
    // A QListWidget starts in single selection, where selecting a second row would drop the first
    // and no test could address several users.
    MessageFlowsTest() { list.setSelectionMode(QAbstractItemView::ExtendedSelection); }

    // Fills the list, selects the given rows and makes `current` the focused row.
    void setList(const QStringList& entries, const QList<int>& selected, int current) {
        QByteArrayList rows;
        for (const QString& entry : entries)
            rows.append(toWireForTest(entry));
        // The list is filled from encoded bytes, as the expected targets are, so both sides of a
        // comparison start from the same form.
        setUserRows(list, rows);
        // NoUpdate moves the focus without touching the selection. That lets a test focus row 2
        // while just row 0 is selected. A value of -1 leaves no current row.
        list.setCurrentRow(current, QItemSelectionModel::NoUpdate);
        // The rows must exist in the new entries, because item() returns null for a row out of
        // range.
        for (int row : selected)
            list.item(row)->setSelected(true);
    }

    // Types the text into the compose dialog and presses "Послать".
    void typeAndSend(const QString& text) {
        // The events go straight to the widget, so the caret position decides where the text
        // lands, not the keyboard focus. In a quote the caret is at the top and the text goes
        // before it.
        typeText(compose.Memo1, text);
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    }

    QByteArray target(int row) const { return toWireForTest(Users.at(row)); }
    static QByteArray toWireForTest(const QString& text);

    // The dialogs, the list and its state come before the flows that are built on them: members
    // are initialised in declaration order and destroyed in reverse.
    TForm2 compose;
    TForm3 reading;
    QListWidget list;
    ListWidgetState state{list};
    // One entry per recipient, so a message to three users adds three entries here but a single
    // one to messages.
    std::vector<Request> sent;
    QByteArrayList messages; // each message's targets, joined
    QByteArrayList deliverWhenBack;
    MessageFlows flows{compose, reading, state,
                       [this](const QByteArrayList& targets, const QByteArrayList& body) {
                           // The flows call the sender once per message with all the targets.
                           // Recording the joined targets before splitting them keeps apart "one
                           // message to three" and "three messages to one".
                           messages.append(targets.join('|'));
                           for (const QByteArray& target : targets)
                               sent.push_back({target, body});
                       },
                       [this](const QByteArray& entry) { deliverWhenBack.append(entry); }};
    DialogScript script;
};

// The expected bytes come directly from Qt's encoder and not from a helper of the client, so they
// serve as an independent reference for the targets and bodies.
QByteArray MessageFlowsTest::toWireForTest(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

TEST_F(MessageFlowsTest, OneSelectedRowIsTheTitleAndTheTarget) {
    setList(Users, {1}, 1);
    QString title;
    script.onShow(compose, [&] {
        // The title is copied while the dialog is open and compared after the flow has returned.
        title = compose.windowTitle();
        typeAndSend(QStringLiteral("Привет"));
    });
    flows.composeToSelection();
    EXPECT_EQ(title, Users.at(1));
    const QByteArrayList body{toWireForTest(QStringLiteral("Привет"))};
    EXPECT_EQ(sent, (std::vector<Request>{{target(1), body}}));
}

TEST_F(MessageFlowsTest, ThreeSelectedRowsGetOneRequestEachInListOrder) {
    // The rows are selected as 3, 0, 2 with the focus on 3, yet the requests are expected for 0,
    // 2, 3: neither the order of selecting nor the focus decides the order of sending.
    setList(Users, {3, 0, 2}, 3);
    QString title;
    script.onShow(compose, [&] {
        title = compose.windowTitle();
        typeAndSend(QStringLiteral("hi"));
    });
    flows.composeToSelection();
    EXPECT_EQ(title, QStringLiteral("Адресатов: 3"));
    const QByteArrayList body{"hi"};
    EXPECT_EQ(sent,
              (std::vector<Request>{{target(0), body}, {target(2), body}, {target(3), body}}));
    // One message with three recipients, for the history.
    EXPECT_EQ(messages, QByteArrayList{target(0) + '|' + target(2) + '|' + target(3)});
}

TEST_F(MessageFlowsTest, NothingWithoutRowsOrSelection) {
    // With an empty list neither command may open the dialog.
    flows.composeToSelection();
    flows.composeToAll();
    // Row 2 has the focus but nothing is selected. The focused row does not stand in for a missing
    // selection when composing.
    setList(Users, {}, 2);
    flows.composeToSelection();
    EXPECT_EQ(script.shown(compose), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageFlowsTest, SendToAllSelectsEveryRowAndKeepsThemSelected) {
    // Starts with one row selected, so the four requests can come only from the command widening
    // the selection itself.
    setList(Users, {1}, 1);
    script.onShow(compose, [&] { typeAndSend(QStringLiteral("all")); });
    flows.composeToAll();
    // An assertion and not an expectation, because the loop below indexes sent up to 3.
    ASSERT_EQ(sent.size(), 4u);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(sent[row].target, target(row));
    EXPECT_EQ(list.selectedItems().size(), 4);
}

TEST_F(MessageFlowsTest, BeepGoesToTheCurrentItemWithoutADialog) {
    // Selection and focus differ on purpose: row 0 is selected, row 2 is current, and the beep has
    // to reach row 2.
    setList(Users, {0}, 2);
    flows.beep();
    EXPECT_EQ(sent, (std::vector<Request>{{target(2), {"BEEP"}}}));
    EXPECT_EQ(script.shown(compose), 0);

    sent.clear();
    // An empty list has no current item, so there is nobody to beep and nothing may be recorded.
    setList({}, {}, -1);
    flows.beep();
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageFlowsTest, ClosedOrEmptyComposeSendsNothing) {
    const std::vector<std::function<void()>> endings{
        [&] { compose.close(); },                                    // the close box
        [&] { QTest::mouseClick(compose.BitBtn1, Qt::LeftButton); }, // nothing typed
        [&] {                                                        // typed, then closed
            typeText(compose.Memo1, QStringLiteral("text"));
            compose.close();
        },
    };
    for (const auto& ending : endings) {
        // Two recipients are selected each time, so the missing requests are due to how the dialog
        // ended and not to an empty selection.
        setList(Users, {0, 1}, 0);
        script.onShow(compose, ending);
        flows.composeToSelection();
    }
    // The count adds up over the loop: three openings show that the flow really reached the dialog
    // for each ending.
    EXPECT_EQ(script.shown(compose), 3);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageFlowsTest, OnlyLineBreaksSendOneEmptyLineEach) {
    setList(Users, {0}, 0);
    script.onShow(compose, [&] {
        // Two presses of Enter leave three lines in the editor, the last one empty. The expected
        // body has two, so the empty line after the final break is not sent.
        QTest::keyClick(compose.Memo1, Qt::Key_Return);
        QTest::keyClick(compose.Memo1, Qt::Key_Return);
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    });
    flows.composeToSelection();
    EXPECT_EQ(sent, (std::vector<Request>{{target(0), {"", ""}}}));
}

TEST_F(MessageFlowsTest, AWrappedLongLineIsSentAsItsDisplayedLines) {
    setList(Users, {0}, 0);
    QString typed;
    // Gives 269 characters: ten words of 5 and thirty of 6 letters, with a space after each but
    // the last. This has to wrap to at least three lines at the dialog's width for the check
    // below.
    for (int i = 0; i < 40; ++i)
        typed += QStringLiteral("word%1 ").arg(i);
    typed = typed.trimmed();
    script.onShow(compose, [&] { typeAndSend(typed); });
    flows.composeToSelection();
    ASSERT_EQ(sent.size(), 1u);
    const QByteArrayList& body = sent[0].body;
    EXPECT_GE(body.size(), 3);
    // Broken between words, nothing lost or added.
    EXPECT_EQ(body.join(QByteArray()), typed.toLatin1());
    for (const QByteArray& line : body)
        EXPECT_TRUE(line.startsWith("word")) << line.toStdString();
}

// A user-list reply arrives while the dialog is open; the rows still listed stay selected.
struct Recount {
    const char* name;
    QList<int> selectedBefore;
    QList<int> keptRows; // rows of Users in the new list
    // Rows of Users again, not positions in the new list, so they can be passed to target()
    // whatever the list looks like by then.
    QList<int> expectedTargets;
};

class RecountTest : public MessageFlowsTest, public ::testing::WithParamInterface<Recount> {};

TEST_P(RecountTest, RecipientsAreTheRowsSelectedWhenTheDialogCloses) {
    const Recount& c = GetParam();
    // Takes the first selected row as the current one, so a case needs at least one selected row.
    setList(Users, c.selectedBefore, c.selectedBefore.first());
    script.onShow(compose, [&] {
        QStringList replaced;
        QList<int> stillSelected;
        for (int row : c.keptRows) {
            // The size before the append is the row's position in the new list. For
            // ThreeOfWhichTwoStay, rows 0, 2, 3 are kept: row 0 lands at 0 and row 3 at 2, so
            // positions 0 and 2 are selected.
            if (c.selectedBefore.contains(row))
                stillSelected.append(static_cast<int>(replaced.size()));
            replaced.append(Users.at(row));
        }
        // Runs while the dialog is open and before the text is sent, as a reply arriving in the
        // middle of writing would.
        setList(replaced, stillSelected, -1);
        typeAndSend(QStringLiteral("x"));
    });
    flows.composeToSelection();
    std::vector<Request> expected;
    for (int row : c.expectedTargets)
        expected.push_back({target(row), {"x"}});
    EXPECT_EQ(sent, expected);
}

// The last argument names each case after its first field, so these names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ListReplaced, RecountTest,
    ::testing::Values(Recount{"ThreeOfWhichTwoStay", {0, 1, 3}, {0, 2, 3}, {0, 3}},
                      Recount{"TwoOfWhichOneStays", {1, 2}, {0, 2, 3}, {2}},
                      Recount{"TwoOfWhichNoneStays", {1, 2}, {0, 3}, {}},
                      // One addressee: the title, even when that user left the list.
                      Recount{"OneWhoLeft", {1}, {0, 2}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageFlowsTest, SingleSelectedRowWithoutCurrentItemIsTheAddressee) {
    setList(Users, {2}, -1);
    list.setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    // Guards the premise: if a row were still current, the test could pass without covering a
    // selection that has no focus.
    ASSERT_LT(list.currentRow(), 0);
    // Selecting through the item leaves the current item alone, so the list still has none when
    // the flow starts.
    list.item(2)->setSelected(true);
    QString title;
    script.onShow(compose, [&] {
        title = compose.windowTitle();
        typeAndSend(QStringLiteral("x"));
    });
    flows.composeToSelection();
    EXPECT_EQ(title, Users.at(2));
    EXPECT_EQ(sent, (std::vector<Request>{{target(2), {"x"}}}));
}

// Text that Windows-1251 cannot carry is marked and named before it goes: sent as "?" when
// the user agrees, else the dialog stays open with the text as it was. Replies and quotes are
// written in the same dialog.
TEST_F(MessageFlowsTest, CharactersTheCodePageLacksAreMarkedAndSentReplacedOnlyWhenAgreed) {
    struct Case {
        QString typed;
        // Its length is also the number of times the send button is pressed, apart from the case
        // with no question, and the number of questions expected.
        std::vector<bool> answers; // to each question, in turn
        QString named;             // what the question names; empty: no question
        // Counts occurrences, while the question names a character once: two blossoms give two
        // marks but one name.
        int marks;
        QByteArrayList body; // what goes out; none: nothing
    };
    const QString mixed = QStringLiteral("Привет 😀 你好 € №");
    const Case cases[] = {
        {QStringLiteral("Привет € №"), {}, {}, 0, {toWireForTest(QStringLiteral("Привет € №"))}},
        {mixed,
         {true},
         QStringLiteral("«😀» (U+1F600), «你» (U+4F60), «好» (U+597D)"),
         3,
         {toWireForTest(QStringLiteral("Привет ? ?? € №"))}},
        {mixed, {false}, QStringLiteral("«😀» (U+1F600), «你» (U+4F60), «好» (U+597D)"), 3, {}},
        {QStringLiteral("🌸🌸"), {false, true}, QStringLiteral("«🌸» (U+1F338)"), 2, {"??"}},
    };
    for (const Case& c : cases) {
        sent.clear();
        setList(Users, {1}, 1);
        QStringList asked;
        int marks = 0;
        bool stayedOpen = true;
        // A copy, because the handler removes each answer as it uses it, while c.answers is still
        // needed for the number of presses and questions.
        std::vector<bool> answers = c.answers;
        // Set anew in each round, since the handler refers to variables that belong to that round.
        compose.setReplaceQuestion([&](const QString& characters) {
            asked.append(characters);
            // Read while the question is being asked, which shows that the marks are in place
            // before the user has to decide.
            marks = int(compose.Memo1->extraSelections().size());
            const bool answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        script.onShow(compose, [&] {
            typeAndSend(c.typed);
            // Starts at 1 because typeAndSend has already pressed the button once. With the
            // answers {false, true} this presses it one more time.
            for (size_t i = 1; i < c.answers.size(); ++i) {
                stayedOpen = stayedOpen && compose.isVisible();
                QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
            }
            // Reached with the dialog open when the last answer was no. The dialog must then be
            // ended here, or the flow would go on waiting for it.
            if (compose.isVisible()) {
                EXPECT_EQ(compose.Memo1->toPlainText(), c.typed) << "the text is kept";
                compose.reject();
            }
        });
        flows.composeToSelection();
        EXPECT_TRUE(stayedOpen) << c.typed.toStdString();
        // Builds a list with the same text repeated once per answer, so it is empty when no
        // question is expected and also checks that a repeated question names the same characters.
        EXPECT_EQ(asked, QStringList(c.answers.size(), c.named)) << c.typed.toStdString();
        EXPECT_EQ(marks, c.marks) << c.typed.toStdString();
        if (c.body.isEmpty())
            EXPECT_TRUE(sent.empty()) << c.typed.toStdString();
        else
            EXPECT_EQ(sent, (std::vector<Request>{{target(1), c.body}})) << c.typed.toStdString();
    }
}

TEST_F(MessageFlowsTest, AQuoteWithAnAddedCharacterTheCodePageLacksIsAskedAboutToo) {
    bool asked = false;
    // The assignment both records the call and yields true as the answer, which agrees to the
    // replacement.
    compose.setReplaceQuestion([&](const QString&) { return asked = true; });
    script.onShow(reading, [&] { reading.done(ResultQuote); });
    // The quote opens with two empty lines and the caret on the first. The typed character
    // therefore ends up in line one: "?", "", "> a".
    script.onShow(compose, [&] { typeAndSend(QStringLiteral("👍")); });
    flows.read("Ann (pc1.corp)", {"a"});
    EXPECT_TRUE(asked);
    EXPECT_EQ(sent, (std::vector<Request>{{"Ann (pc1.corp)", {"?", "", "> a"}}}));
}

TEST_F(MessageFlowsTest, QuotingPrefixesEachDisplayedLineAfterTwoEmptyLines) {
    const QByteArray sender = "Ann (pc1.corp)";
    QString readingTitle, readingText, composeTitle;
    QStringList composeLines;
    bool textFocused = false;
    // Starts with a value that fails the check below, as selection does, so an action that never
    // ran cannot pass for a caret at the top.
    int caret = -1;
    bool selection = true;
    script.onShow(reading, [&] {
        readingTitle = reading.windowTitle();
        readingText = reading.Memo1->toPlainText();
        // The message has the focus, and Enter on the freshly opened dialog quotes it.
        textFocused = reading.focusWidget() == reading.Memo1;
        // Sent to whichever widget has the focus, as a real key press would be, so this also
        // depends on the focus being right at opening.
        QTest::keyClick(reading.focusWidget(), Qt::Key_Return);
    });
    script.onShow(compose, [&] {
        composeTitle = compose.windowTitle();
        composeLines = displayedLines(*compose.Memo1);
        caret = compose.Memo1->textCursor().position();
        selection = compose.Memo1->textCursor().hasSelection();
        // Sent without any edit, so the recorded body shows that the two empty lines in front of
        // the quote are part of the message.
        QTest::mouseClick(compose.BitBtn1, Qt::LeftButton);
    });
    flows.read(sender, {"a", "b", "c"});

    EXPECT_EQ(readingTitle, QStringLiteral("Ann (pc1.corp)"));
    EXPECT_EQ(readingText, QStringLiteral("a\nb\nc"));
    EXPECT_TRUE(textFocused);
    EXPECT_EQ(composeTitle, readingTitle);
    EXPECT_EQ(
        composeLines,
        (QStringList{{}, {}, QStringLiteral("> a"), QStringLiteral("> b"), QStringLiteral("> c")}));
    EXPECT_EQ(caret, 0);
    EXPECT_FALSE(selection);
    EXPECT_EQ(sent, (std::vector<Request>{{sender, {"", "", "> a", "> b", "> c"}}}));
}

TEST_F(MessageFlowsTest, QuotingAWrappedLineQuotesEachDisplayedPiece) {
    QByteArray longLine;
    for (int i = 0; i < 30; ++i)
        longLine += "part" + QByteArray::number(i) + ' ';
    // Drops the space after the last word, leaving 199 characters.
    longLine.chop(1);
    QStringList shownInReading;
    QString quotedText;
    script.onShow(reading, [&] {
        shownInReading = displayedLines(*reading.Memo1);
        QTest::mouseClick(reading.BitBtn2, Qt::LeftButton);
    });
    script.onShow(compose, [&] {
        quotedText = compose.Memo1->toPlainText();
        compose.close();
    });
    flows.read("Ann (pc1)", {longLine});
    // Without a wrap there would be one piece, and the comparison below would say nothing about
    // quoting pieces separately.
    ASSERT_GE(shownInReading.size(), 2);
    QStringList expected{{}, {}};
    for (const QString& piece : shownInReading)
        expected.append(QStringLiteral("> ") + piece);
    // Splits at real line breaks, so the pieces that were merely wrapped in the reading dialog
    // have to be separate lines in the quote.
    EXPECT_EQ(quotedText.split(QLatin1Char('\n')), expected);
    EXPECT_EQ(shownInReading.join(QString()), QString::fromLatin1(longLine));
}

TEST_F(MessageFlowsTest, WriteBackComposesAnEmptyTextToTheSender) {
    const QByteArray sender = toWireForTest(QStringLiteral("Анна (pc1.corp)"));
    QString composeText = QStringLiteral("stale");
    QString composeTitle;
    // Text left in the dialog beforehand. The flow has to clear it, or the reply would begin with
    // an old message.
    compose.Memo1->setPlainText(QStringLiteral("stale"));
    script.onShow(reading, [&] { QTest::mouseClick(reading.BitBtn1, Qt::LeftButton); });
    script.onShow(compose, [&] {
        composeTitle = compose.windowTitle();
        composeText = compose.Memo1->toPlainText();
        typeAndSend(QStringLiteral("ok"));
    });
    flows.read(sender, {"body"});
    EXPECT_EQ(composeTitle, QStringLiteral("Анна (pc1.corp)"));
    EXPECT_TRUE(composeText.isEmpty());
    EXPECT_EQ(sent, (std::vector<Request>{{sender, {"ok"}}}));
}

TEST_F(MessageFlowsTest, TheRelaysNoticeOffersDeliveryWhenTheColleagueIsBack) {
    const QByteArray unreachable = toWireForTest(QStringLiteral("Анна (pc1.corp)"));
    // The complete notice: four lines with the unreachable user's entry second. That entry, and
    // not the sender passed to read(), is what has to be handed over for later delivery.
    const QByteArrayList notice{parvane::NoticeUser, unreachable, parvane::NoticeUnavailable,
                                parvane::NoticeNotDelivered};
    bool offered = false;
    script.onShow(reading, [&] {
        // Read inside the action, because a button counts as visible only while its dialog is
        // shown.
        offered = reading.BitBtn4->isVisible();
        QTest::mouseClick(reading.BitBtn4, Qt::LeftButton);
    });
    flows.read("me (pc9)", notice);
    EXPECT_TRUE(offered);
    EXPECT_EQ(deliverWhenBack, QByteArrayList{unreachable});
    EXPECT_EQ(script.shown(compose), 0);

    // Any other message: not offered.
    script.onShow(reading, [&] {
        offered = reading.BitBtn4->isVisible();
        reading.close();
    });
    // The same notice without its last line. It must be taken for an ordinary message, so a
    // partial match is not enough to offer delivery.
    flows.read("Ann (pc1)", {parvane::NoticeUser, unreachable, parvane::NoticeUnavailable});
    EXPECT_FALSE(offered);
    EXPECT_EQ(deliverWhenBack.size(), 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageFlowsTest, CancellingTheReadingDialogSendsAndShowsNothingMore) {
    // The button, Escape and the close box must give the same result, so the caller need not tell
    // them apart.
    const std::vector<std::function<void()>> endings{
        [&] { QTest::mouseClick(reading.BitBtn3, Qt::LeftButton); },
        [&] { QTest::keyClick(&reading, Qt::Key_Escape); },
        [&] { reading.close(); },
    };
    for (const auto& ending : endings) {
        script.onShow(reading, ending);
        flows.read("Ann (pc1)", {"text"});
        EXPECT_EQ(reading.result(), ResultCancel);
    }
    EXPECT_EQ(script.shown(compose), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageFlowsTest, AMessageWithoutBodyOpensWithAnEmptyText) {
    QString text = QStringLiteral("stale");
    // The dialog is reused between messages, so an empty body has to overwrite the earlier text
    // and not leave it standing.
    reading.Memo1->setPlainText(text);
    script.onShow(reading, [&] {
        text = reading.Memo1->toPlainText();
        reading.close();
    });
    flows.read("Ann (pc1)", {});
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(MessageFlowsTest, HistoryOpensForTheSenderAndGivesItsPlaceToDeliveryOnANotice) {
    QByteArrayList shown;
    const auto send = [this](const QByteArrayList& targets, const QByteArrayList& body) {
        for (const QByteArray& target : targets)
            sent.push_back({target, body});
    };
    // A second set of flows on the same dialogs, differing from the fixture's by the extra handler
    // for history. Whether the button shows must therefore be settled at each reading and not once
    // per dialog.
    MessageFlows withHistory(
        compose, reading, state, send, [](const QByteArray&) {},
        [&](const QByteArray& entry) { shown.append(entry); });
    const QByteArray sender = toWireForTest(QStringLiteral("Анна (pc1.corp)"));
    bool historyOffered = false;
    script.onShow(reading, [&] {
        historyOffered = reading.BitBtn5->isVisible();
        QTest::mouseClick(reading.BitBtn5, Qt::LeftButton);
    });
    withHistory.read(sender, {"body"});
    EXPECT_TRUE(historyOffered);
    EXPECT_EQ(shown, QByteArrayList{sender});
    EXPECT_EQ(script.shown(compose), 0);
    EXPECT_TRUE(sent.empty());

    script.onShow(reading, [&] {
        historyOffered = reading.BitBtn5->isVisible();
        reading.close();
    });
    // A full notice arrives under another sender. The history button has to disappear although
    // this set of flows has a handler for it.
    withHistory.read(
        toWireForTest(QStringLiteral("Я (pc9.corp)")),
        {parvane::NoticeUser, sender, parvane::NoticeUnavailable, parvane::NoticeNotDelivered});
    EXPECT_FALSE(historyOffered);

    // Without a history to show, no button for it.
    script.onShow(reading, [&] {
        historyOffered = reading.BitBtn5->isVisible();
        reading.close();
    });
    // Back to the fixture's flows, which were given no history handler, with the same ordinary
    // message that offered the button above.
    flows.read(sender, {"body"});
    EXPECT_FALSE(historyOffered);
}

} // namespace
