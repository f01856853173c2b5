// Notices through the tray icon: a click asks for the oldest unread message while a notice is
// out, and nothing once it has been withdrawn.

#include "client/ui/trayicon.h"
#include "client/ui/traynotifier.h"

#include <QIcon>
#include <gtest/gtest.h>

namespace parvane::ui {
namespace {

using namespace Qt::StringLiterals;

TEST(TrayNotifier, AClickOpensTheOldestUnreadOnlyWhileANoticeIsOut) {
    TrayIcon tray(QIcon(), QIcon(), std::chrono::milliseconds(500));
    TrayNotifier notifier(tray);
    int activated = 0;
    QObject::connect(&notifier, &Notifier::activated, [&] { ++activated; });

    Q_EMIT tray.messageClicked(); // a notice of an earlier run, left in the system's list
    EXPECT_EQ(activated, 0);
    notifier.show({u"Анна"_s, u"Привет"_s});
    Q_EMIT tray.messageClicked();
    EXPECT_EQ(activated, 1);
    notifier.show({u"Борис"_s, u"Звонок"_s}); // in place of the first
    Q_EMIT tray.messageClicked();             // either notice, still in the list
    Q_EMIT tray.messageClicked();
    EXPECT_EQ(activated, 3);
    notifier.withdraw(); // all read
    Q_EMIT tray.messageClicked();
    EXPECT_EQ(activated, 3);
}

} // namespace
} // namespace parvane::ui
