// The tray's watch over a probe the test sets, and the tray icon's menu.

#include "client/ui/traymenu.h"
#include "client/ui/traywatcher.h"
#include "tests/support/waiting.h"

#include <QAction>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace Qt::StringLiterals;

// The watcher is driven by a probe that reads a local flag, the menu by callbacks that record
// their names. The watcher test flips the flag and waits for the signal before flipping again,
// because a change undone between two probes would go unseen. The menu test triggers the commands
// in order and compares each with its row in a table.
TEST(TrayWatcher, TellsEachAppearanceAndDisappearanceOnce) {
    bool tray = false;
    QList<bool> changes;
    TrayWatcher watcher(
        nullptr, [&] { return tray; }, std::chrono::milliseconds(5));
    QObject::connect(&watcher, &TrayWatcher::availabilityChanged,
                     [&](bool available) { changes.append(available); });
    // The starting state is readable at once but not signalled: the list checked at the end begins
    // with true.
    EXPECT_FALSE(watcher.isAvailable());

    tray = true; // the panel starts after the client
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 1; }));
    EXPECT_TRUE(watcher.isAvailable());
    tray = false; // and restarts
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }));
    tray = true;
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
}

TEST(TrayMenu, OffersTheMainMenusCommandsUnderTheirCaptions) {
    QStringList ran;
    // The name is captured by value because the parameter is gone by the time the callback runs;
    // ran outlives the menu's use of it.
    const auto record = [&](const QString& name) { return [&ran, name] { ran.append(name); }; };
    const auto menu = makeTrayMenu({record(u"show"_s), record(u"all"_s), record(u"refresh"_s),
                                    record(u"history"_s), record(u"close"_s)});
    const std::pair<QString, QString> expected[] = {
        {u"Показать окно"_s, u"show"_s},
        {u"Сообщение всем"_s, u"all"_s},
        {u"Обновить список пользователей"_s, u"refresh"_s},
        {u"История сообщений"_s, u"history"_s},
        {u"Закрыть программу"_s, u"close"_s},
    };
    QList<QAction*> commands;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            commands.append(action);
    }
    // Stops here on a mismatch, as the loop indexes both lists by the same position.
    ASSERT_EQ(commands.size(), std::size(expected));
    for (qsizetype i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands.at(i)->text(), expected[i].first);
        EXPECT_FALSE(commands.at(i)->icon().isNull()) << i;
        commands.at(i)->trigger();
        EXPECT_EQ(ran.last(), expected[i].second);
    }
    EXPECT_EQ(menu->defaultAction(), commands.first());
}

} // namespace
} // namespace parvane::ui
