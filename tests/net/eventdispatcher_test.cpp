// The event dispatcher of the relay's thread, whichever the system has: timers, notifiers,
// posts from other threads.
#include "net/eventdispatcher.h"

#include "net/socketapi.h"
#include "tests/support/listenertest.h"
#include "tests/support/waiting.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

// Both ends of a connection on loopback; NoSocket when it could not be made.
std::pair<socketapi::Socket, socketapi::Socket> connectionOnLoopback() {
    // Port 0 lets the system pick a free port. localPort() reads it back below for the connecting
    // side.
    const socketapi::Socket listener =
        socketapi::listenTcp(QHostAddress(QHostAddress::LocalHost), 0, 1);
    // The connection can complete in the listener's backlog before accept() is called, so one
    // thread can make both ends.
    const socketapi::Socket far =
        test::connectFrom(QHostAddress::LocalHost, socketapi::localPort(listener));
    std::optional<socketapi::Accepted> near;
    if (socketapi::waitReadable(listener, 10s))
        near = socketapi::accept(listener);
    socketapi::close(listener);
    // The first is the accepted end, the second the connecting one. The notifier test watches the
    // first and writes into the second.
    return {near ? near->socket : socketapi::NoSocket, far};
}

// A thread on the dispatcher; run() does work there, and what it records is read here.
class DispatcherThread : public testing::Test {
protected:
    // The dispatcher has to be in place before start(), since a QThread without one makes its own
    // as it starts. The context is then moved over so that calls queued to it, and the timers and
    // notifiers made as its children, belong to that thread.
    DispatcherThread() {
        useBusyThreadEventDispatcher(thread);
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
    }
    ~DispatcherThread() override {
        // Deleted in its own thread, the context takes its child timers and notifiers with it
        // there. A QThread still carries out deferred deletions as it finishes, so quit() may
        // follow at once.
        context->deleteLater();
        thread.quit();
        EXPECT_TRUE(thread.wait(5000)) << "quit() did not end the loop";
    }

    // Returns before the work has run. Whatever the work captures by reference must therefore
    // outlive it, which the tests ensure by waiting for a result before they leave their scope.
    void run(std::function<void()> work) {
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
    // Called in the dispatcher's thread while the test thread polls recorded(), which is why both
    // take the mutex and recorded() hands out a copy.
    void record(const char* what) {
        std::lock_guard lock(mutex);
        seen.emplace_back(what);
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return seen;
    }

    QThread thread;
    QObject* context;
    std::mutex mutex;
    std::vector<std::string> seen;
};

// The timeouts fall at 10, 20, 30, 40 and 60 ms, which gives the five records in the expected
// order.
TEST_F(DispatcherThread, TimersFireInTheOrderOfTheirTimeAndRepeatUntilStopped) {
    run([this] {
        auto* late = new QTimer(context);
        auto* early = new QTimer(context);
        auto* repeating = new QTimer(context);
        late->setSingleShot(true);
        early->setSingleShot(true);
        QObject::connect(late, &QTimer::timeout, [this] { record("30"); });
        QObject::connect(early, &QTimer::timeout, [this] { record("10"); });
        // Connected without a receiver, the lambda runs in the thread that emits, here the
        // dispatcher's. The counter n lives in the lambda itself, so it must be mutable; the third
        // call stops the timer from within its own timeout.
        QObject::connect(repeating, &QTimer::timeout, [this, repeating, n = 0]() mutable {
            record("every 20");
            if (++n == 3)
                repeating->stop();
        });
        late->start(30);
        early->start(10);
        repeating->start(20);
    });
    ASSERT_TRUE(test::waitUntil([&] { return recorded().size() == 5; }));
    // A repeating timer that went on after stop() would fire again at about 80 ms, within this
    // pause.
    test::settle(100ms);
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"10", "every 20", "30", "every 20", "every 20"}));
}

TEST_F(DispatcherThread, ATimerStoppedByOneBeforeItInTheSameTurnDoesNotFire) {
    run([this] {
        auto* first = new QTimer(context);
        auto* second = new QTimer(context);
        for (QTimer* timer : {first, second})
            timer->setSingleShot(true);
        // When this runs, the second timer is already overdue. The dispatcher must look again at
        // whether a due timer is still active before it fires it, rather than work through a list
        // made at the start of the turn.
        QObject::connect(first, &QTimer::timeout, [this, second] {
            record("first");
            second->stop();
        });
        QObject::connect(second, &QTimer::timeout, [this] { record("second"); });
        first->start(5);
        second->start(6);
        std::this_thread::sleep_for(30ms); // both are due when the loop looks next
    });
    ASSERT_TRUE(test::waitUntil([&] { return !recorded().empty(); }));
    // Leaves time for a wrong "second", which would come right after the first and could be missed
    // by the wait above.
    test::settle(50ms);
    EXPECT_EQ(recorded(), std::vector<std::string>{"first"});
}

TEST_F(DispatcherThread, NotifiersTellOfReadyDescriptorsUnlessEndedEarlierInTheTurn) {
    std::pair<socketapi::Socket, socketapi::Socket> pairs[2];
    for (auto& pair : pairs) {
        pair = connectionOnLoopback();
        ASSERT_NE(pair.first, socketapi::NoSocket);
        ASSERT_NE(pair.second, socketapi::NoSocket);
    }
    // The order in which two ready descriptors are told is left open, so both handlers do the same
    // and record the same word. The lambda refers to pairs by reference; the wait below keeps them
    // alive until it has run.
    run([&] {
        // Whichever is told first ends the other, whose descriptor is ready as well.
        auto* a = new QSocketNotifier(pairs[0].first, QSocketNotifier::Read, context);
        auto* b = new QSocketNotifier(pairs[1].first, QSocketNotifier::Read, context);
        QObject::connect(a, &QSocketNotifier::activated, [this, a, b] {
            record("told");
            // The byte is never read, so the descriptor stays ready and an enabled notifier could
            // be told again in a later turn.
            a->setEnabled(false);
            // The other notifier may already be noted as ready in this turn. Telling it after this
            // would touch a deleted object.
            delete b;
        });
        QObject::connect(b, &QSocketNotifier::activated, [this, a, b] {
            record("told");
            b->setEnabled(false);
            delete a;
        });
        // Sent from the dispatcher's own thread, so the loop cannot run between the two sends and
        // see only one descriptor ready.
        for (auto& pair : pairs)
            ASSERT_EQ(socketapi::send(pair.second, "x", 1), 1);
        // Both have their byte when the loop looks next.
        for (auto& pair : pairs)
            ASSERT_TRUE(socketapi::waitReadable(pair.first, 10s));
    });
    ASSERT_TRUE(test::waitUntil([&] { return !recorded().empty(); }));
    test::settle(50ms);
    EXPECT_EQ(recorded(), std::vector<std::string>{"told"});
    // The surviving notifier is disabled by now, so its descriptor can be closed before the
    // context deletes it.
    for (auto& pair : pairs) {
        socketapi::close(pair.first);
        socketapi::close(pair.second);
    }
}

TEST_F(DispatcherThread, PostsFromOtherThreadsWakeItAndDeferredDeletionsRun) {
    std::atomic<int> ran{0};
    QPointer<QObject> doomed;
    // Made in the dispatcher's thread, the object belongs to it, and its deletion waits for that
    // thread's loop.
    run([&] {
        doomed = new QObject;
        doomed->deleteLater();
    });
    std::vector<std::thread> posters;
    // Four threads post 500 calls each, 2000 in all. Each pauses at i = 0, 50, 100 and so on up to
    // 450, so posts meet a sleeping loop as well as a busy one.
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                run([&ran] { ++ran; });
                if (i % 50 == 0)
                    std::this_thread::sleep_for(1ms); // so that the loop waits in between
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    // All posts are made once the threads are joined. A lost post or a missed wake-up would leave
    // the count short until the wait gives up.
    EXPECT_TRUE(test::waitUntil([&] { return ran == 2000; })) << ran;
    EXPECT_TRUE(test::waitUntil([&] { return doomed.isNull(); }));
}

} // namespace
