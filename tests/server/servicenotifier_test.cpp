// What the relay tells a service manager, on a manager of the test's own: ready once it
// listens, stopping when asked to end, the manager's own request to stop passed on, and
// nothing at all without a manager. (systemd's datagrams: servicenotify_test.cpp.)

#include "server/app/servicenotifier.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

class RecordingManager : public ServiceManager {
public:
    RecordingManager(QByteArrayList& told, bool present)
        : m_told(told)
        , m_present(present) {}

    bool isPresent() const override { return m_present; }
    std::chrono::microseconds watchdog() const override { return {}; }
    bool ready(const QByteArray& status) override { return tell("ready " + status); }
    bool status(const QByteArray& status) override { return tell("status " + status); }
    bool alive() override { return tell("alive"); }
    bool stopping() override { return tell("stopping"); }

private:
    bool tell(const QByteArray& what) {
        m_told.append(what);
        return true;
    }
    QByteArrayList& m_told;
    bool m_present;
};

TEST(ServiceNotifier, TellsReadyOnceAndStoppingAndPassesTheManagersStopOn) {
    QByteArrayList told;
    auto manager = std::make_unique<RecordingManager>(told, true);
    RecordingManager& seen = *manager;
    ServiceNotifier notifier(std::move(manager));
    int stopRequests = 0;
    QObject::connect(&notifier, &ServiceNotifier::stopRequested, [&] { ++stopRequests; });

    notifier.ready();
    notifier.ready();
    Q_EMIT seen.stopRequested();
    notifier.stopping();
    EXPECT_EQ(told, (QByteArrayList{"ready Users: 0, received: 0, sent: 0", "stopping"}));
    EXPECT_EQ(stopRequests, 1);
}

TEST(ServiceNotifier, WithoutAManagerTellsNothing) {
    QByteArrayList told;
    ServiceNotifier notifier(std::make_unique<RecordingManager>(told, false));
    notifier.ready();
    notifier.stopping();
    EXPECT_TRUE(told.isEmpty());
}

} // namespace
} // namespace parvane
