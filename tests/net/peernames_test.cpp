/*
 * Exercises PeerNames, which finds the names of addresses on a bounded set of threads, against a
 * resolver that blocks its reverse lookups until the test opens it. While it is shut, a test can
 * pile up questions and see how many calls are running; once open, answers reach the callbacks as
 * the test waits. The resolver's counters are shared between threads and are read and changed
 * under its mutex.
 */
#include "net/peernames.h"
#include "net/resolver.h"
#include "tests/support/waiting.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace parvane;
using namespace std::chrono_literals;

namespace {

// Answers "pc-" and the address's last number once the test opens it; counts its calls.
class GatedResolver final : public Resolver {
public:
    QByteArray reverseLookup(const QHostAddress& address) const override {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        // Counted before the wait, so running() tells a test how many calls are blocked here.
        m_peak = std::max(m_peak, ++m_running);
        // The wait gives up the mutex, which lets other lookups in to be counted. Calls made after
        // the opening pass straight through.
        m_changed.wait(lock, [this] { return m_open; });
        --m_running;
        ++m_returned;
        return "pc-" + QByteArray::number(address.toIPv4Address() & 0xff);
    }

    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int calls() const { return locked(m_calls); }
    int running() const { return locked(m_running); }
    int peak() const { return locked(m_peak); }
    int returned() const { return locked(m_returned); }

protected:
    // These tests ask only for names of addresses, so the forward direction finds nothing.
    std::optional<QHostAddress> lookupName(const QByteArray&) const override { return {}; }

private:
    // Takes a reference so that the value is read after the lock is held; passed by value it would
    // be read before.
    int locked(const int& value) const {
        std::lock_guard lock(m_mutex);
        return value;
    }
    // The lookups are const in Resolver but must lock and count, hence mutable.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = false;
    mutable int m_calls = 0, m_running = 0, m_peak = 0, m_returned = 0;
};

QHostAddress address(int last) {
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(last));
}

TEST(PeerNames, OneLookupPerAddressSharedAndKept) {
    GatedResolver resolver;
    PeerNames names(resolver, {.threads = 4, .keep = 60s});
    QObject context;
    std::vector<QByteArray> answers;
    // The resolver is still shut, so all three questions meet the same unfinished lookup.
    for (int i = 0; i < 3; ++i)
        names.lookUp(address(7), &context,
                     [&](const QByteArray& name) { answers.push_back(name); });
    resolver.open();
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<QByteArray>(3, "pc-7")));
    names.lookUp(address(7), &context, [&](const QByteArray& name) { answers.push_back(name); });
    EXPECT_EQ(answers.size(), 4u); // kept: answered at once
    EXPECT_EQ(resolver.calls(), 1);
}

TEST(PeerNames, ExpiredAnswerIsLookedUpAgain) {
    GatedResolver resolver;
    resolver.open();
    PeerNames names(resolver, {.threads = 1, .keep = 0ms});
    QObject context;
    int answered = 0;
    names.lookUp(address(1), &context, [&](const QByteArray&) { ++answered; });
    // The first answer must be in before the second question, which could otherwise join the
    // lookup under way.
    ASSERT_TRUE(test::waitUntil([&] { return answered == 1; }));
    names.lookUp(address(1), &context, [&](const QByteArray&) { ++answered; });
    ASSERT_TRUE(test::waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(resolver.calls(), 2);
}

TEST(PeerNames, AFloodOfAddressesRunsOnTheBoundedPool) {
    GatedResolver resolver;
    PeerNames names(resolver, {.threads = 4, .keep = 60s});
    QObject context;
    int answered = 0;
    for (int i = 1; i <= 40; ++i)
        names.lookUp(address(i), &context, [&](const QByteArray&) { ++answered; });
    // Four of the forty lookups are inside the resolver and the rest wait for a thread.
    ASSERT_TRUE(test::waitUntil([&] { return resolver.running() == 4; }));
    resolver.open();
    ASSERT_TRUE(test::waitUntil([&] { return answered == 40; }));
    EXPECT_EQ(resolver.peak(), 4);
}

TEST(PeerNames, GoneContextIsNotCalled) {
    GatedResolver resolver;
    resolver.open();
    PeerNames names(resolver, {.threads = 1, .keep = 60s}); // one thread: answers in order
    auto gone = std::make_unique<QObject>();
    QObject kept;
    bool goneCalled = false, keptCalled = false;
    names.lookUp(address(3), gone.get(), [&](const QByteArray&) { goneCalled = true; });
    names.lookUp(address(4), &kept, [&](const QByteArray&) { keptCalled = true; });
    // The context goes before this thread has processed any answers, so an answer for it finds no
    // receiver.
    gone.reset();
    // The single thread looks up the first address before the second, so this answer shows that
    // the first has had its turn.
    ASSERT_TRUE(test::waitUntil([&] { return keptCalled; }));
    EXPECT_FALSE(goneCalled);
}

TEST(PeerNames, AStuckLookupDoesNotHoldUpTheEnd) {
    GatedResolver resolver;
    QObject context;
    auto names = std::make_unique<PeerNames>(resolver, PeerNames::Options{});
    names->lookUp(address(3), &context, [](const QByteArray&) {});
    ASSERT_TRUE(test::waitUntil([&] { return resolver.running() == 1; }));
    names.reset(); // returns although the lookup is still blocked
    // The blocked call still uses the resolver, a local of this test, so it is let go and waited
    // for before the test returns.
    resolver.open();
    ASSERT_TRUE(test::waitUntil([&] { return resolver.returned() == 1; }));
}

} // namespace
