// The one pool of name lookups: the resolver's rules, one lookup per key for every asker on
// every thread, bounded threads, and an end that abandons a stuck lookup safely.

#include "net/lookuppool.h"

#include "tests/support/fakeresolver.h"
#include "tests/support/gatedresolver.h"
#include "tests/support/logcapture.h"
#include "tests/support/waiting.h"

#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

using Address = std::optional<QHostAddress>;

// Builds 127.0.9.x from its bytes: 127 in the highest, 9 in the third and the given number in the
// lowest, so 7 gives 127.0.9.7.
QHostAddress address(int last) {
    return QHostAddress((127u << 24) | (9u << 8) | quint32(last));
}

TEST(LookupPool, AnswersOnTheAskersThreadWithTheResolverRules) {
    auto names = std::make_shared<test::FakeResolver>();
    names->add("pc1", address(1));
    LookupPool pool(names, {});
    PooledLookups lookups(pool);
    std::map<QByteArray, Address> answers;
    const auto ask = [&](const QByteArray& host) {
        lookups.lookup(host, [&answers, host](const Address& a) { answers[host] = a; });
    };
    ask("10.1.2.3"); // dotted and empty texts need no thread
    ask("");
    // No events have been processed yet, so both answers must have come from inside lookup()
    // itself.
    EXPECT_EQ(answers.size(), 2u) << "answered at once";
    for (const char* host : {"pc1", "pc1", "1server", "unknown"})
        ask(host);
    // The marker tells a missing answer from an empty name, which is an answer too.
    QByteArray name = "<none>";
    lookups.lookup(address(1), [&](const QByteArray& n) { name = n; });
    // The two askings for "pc1" share one map entry, so the six hosts asked for make five answers.
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 5 && name != "<none>"; }));
    EXPECT_EQ(answers.at("10.1.2.3"), QHostAddress(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(answers.at(""), std::nullopt);
    EXPECT_EQ(answers.at("pc1"), address(1));
    EXPECT_EQ(answers.at("1server"), std::nullopt);
    EXPECT_EQ(answers.at("unknown"), std::nullopt);
    EXPECT_EQ(name, "pc1");
}

// What the askers were answered, and on which thread.
struct Answers {
    // Runs on the thread that delivers the answer and notes which one it was.
    void add(const QByteArray& what) {
        std::lock_guard lock(mutex);
        seen.push_back({what, QThread::currentThread()});
    }
    qsizetype size() {
        std::lock_guard lock(mutex);
        return qsizetype(seen.size());
    }
    // Guards the list while two threads add to it; the test walks it without the lock only after
    // all six answers are in.
    std::mutex mutex;
    std::vector<std::pair<QByteArray, QThread*>> seen;
};

TEST(LookupPool, OneLookupPerKeyServesEveryAskerOnItsOwnThread) {
    auto resolver = std::make_shared<test::GatedResolver>();
    LookupPool pool(resolver, {.threads = 4});
    Answers answers;
    // Asks one forward and one reverse question, which are two separate keys for the pool.
    const auto askBoth = [&](PooledLookups& lookups) {
        lookups.lookup(QByteArray("pc7"), [&](const Address& a) {
            answers.add(a ? a->toString().toLatin1() : "none");
        });
        lookups.lookup(address(7), [&](const QByteArray& name) { answers.add(name); });
    };
    PooledLookups here(pool);
    askBoth(here);
    askBoth(here);
    QThread thread;
    thread.start();
    auto* there = new PooledLookups(pool);
    // Answers go to the thread the asker lives on, so the move must come before it asks anything.
    there->moveToThread(&thread);
    QMetaObject::invokeMethod(
        there, [&] { askBoth(*there); }, Qt::BlockingQueuedConnection);
    // Three rounds of two questions leave just two lookups pending. The gate is still shut, so
    // none of them could be answered from a finished lookup.
    ASSERT_TRUE(test::waitUntil([&] { return pool.pending() == 2; }));
    resolver->gate().open();
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 6; }));
    EXPECT_EQ(resolver->gate().calls(), 2) << "one forward, one reverse";
    int onThatThread = 0;
    for (const auto& [what, thread] : answers.seen) {
        EXPECT_TRUE(what == "127.0.9.7" || what == "pc-7") << what.constData();
        // The loop's own variable hides the QThread above. The comparison adds 1 for an answer
        // delivered away from the test's thread, which should be the two asked for over there.
        onThatThread += thread != QThread::currentThread();
    }
    EXPECT_EQ(onThatThread, 2);
    // Deleted on its own thread while that loop still runs, and waited for, so the asker is gone
    // before the thread and the pool end.
    QMetaObject::invokeMethod(
        there, [there] { delete there; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST(LookupPool, AFloodOfAddressesRunsOnTheBoundedThreads) {
    auto resolver = std::make_shared<test::GatedResolver>();
    LookupPool pool(resolver, {.threads = 4});
    PooledLookups lookups(pool);
    int answered = 0;
    // Forty different addresses are forty keys, so no lookup is shared and the thread limit alone
    // holds them back.
    for (int i = 1; i <= 40; ++i)
        lookups.lookup(address(i), [&](const QByteArray&) { ++answered; });
    ASSERT_TRUE(test::waitUntil([&] { return resolver->gate().running() == 4; }));
    resolver->gate().open();
    ASSERT_TRUE(test::waitUntil([&] { return answered == 40; }));
    // The peak covers the whole run, including the 36 lookups that started after the gate opened.
    EXPECT_EQ(resolver->gate().peak(), 4);
}

TEST(LookupPool, AnAskerThatEndedIsNotAnswered) {
    auto resolver = std::make_shared<test::GatedResolver>();
    LookupPool pool(resolver, {.threads = 1}); // one thread: answers in order
    auto gone = std::make_unique<PooledLookups>(pool);
    PooledLookups kept(pool);
    bool goneCalled = false, keptCalled = false;
    gone->lookup(address(3), [&](const QByteArray&) { goneCalled = true; });
    kept.lookup(address(4), [&](const QByteArray&) { keptCalled = true; });
    gone.reset();
    resolver->gate().open();
    // The lookup for the ended asker came first on the single thread, so once this answer is in,
    // the other has had its turn.
    ASSERT_TRUE(test::waitUntil([&] { return keptCalled; }));
    EXPECT_FALSE(goneCalled);
}

// The end does not wait for a lookup stuck in the name service; the abandoned thread keeps
// the resolver alive until its lookup returns (AddressSanitizer would see a use after free).
TEST(LookupPool, AStuckLookupIsAbandonedAtTheEndAndTheResolverOutlivesIt) {
    // The test keeps the gate but no reference to the resolver, so the gate can report when the
    // pool and its threads have let the resolver go.
    const auto gate = std::make_shared<test::LookupGate>();
    auto pool = std::make_unique<LookupPool>(std::make_shared<test::GatedResolver>(gate),
                                             LookupPool::Options{});
    bool called = false;
    {
        PooledLookups lookups(*pool);
        lookups.lookup(address(3), [&](const QByteArray&) { called = true; });
        lookups.lookup(QByteArray("pc3"), [&](const Address&) { called = true; });
        // Both lookups must be blocked inside the resolver, not just queued, before the end is
        // tried.
        ASSERT_TRUE(test::waitUntil([&] { return gate->running() == 2; }));
    }
    {
        test::LogCapture log("parvane.net");
        pool.reset(); // returns although both lookups are still blocked
        EXPECT_EQ(log.lines(QtWarningMsg),
                  QStringList{QStringLiteral("abandoned 2 name lookup(s) at the end: the name "
                                             "service gave no answer within 200 ms")});
    }
    // The pool is gone, yet neither lookup has returned and the resolver still exists, held by the
    // abandoned threads.
    EXPECT_EQ(gate->returned(), 0);
    EXPECT_FALSE(gate->resolverGone());
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] { return gate->resolverGone(); }));
    EXPECT_EQ(gate->returned(), 2);
    // Leaves time for a late answer to arrive, which must not happen since the asker has ended.
    test::settle(20ms);
    EXPECT_FALSE(called);
}

} // namespace
