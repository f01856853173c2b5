// Figures for a relay that nothing may stall: messages while some go to switched-off computers,
// many messages waiting for one switched-off computer, a flood of large requests, many slow
// connections, and sweeps with many computers switched off. Loopback addresses only, every
// loop bounded in count and time. Prints its figures; not a test.
//
// `robustness_bench [switched-off|dead-host|flood|slow|sweep]...` runs the named parts (all
// by default).
// The flood runs the relay in a child process (this program with --relay-child), so that its
// memory and its end on SIGTERM are its own.

#include "bench/server/benchtools.h"
#include "bench/server/sink.h"
#include "net/hostaddresscache.h"
#include "net/lookuppool.h"
#include "net/tcpdeliveries.h"
#include "net/unixsignals.h"
#include "protocol/wire.h"
#include "server/largeblocks.h"
#include "server/openfilelimit.h"
#include "server/relay.h"
#include "server/relayserver.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/switchedoff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The workstations' listening port: one free on every address given.
std::unique_ptr<Sink> sinkOn(const std::vector<QHostAddress>& addresses, quint16& port,
                             Sink::Received received) {
    // A Sink that throws moves the search on to the next port. The port stays in the caller's
    // variable, because the relay must deliver to the same number. When none is free the result is
    // null and port is 43000. The callback is passed on without being moved, so a failed try
    // leaves it whole for the next.
    for (port = 42000; port < 43000; ++port) {
        try {
            return std::make_unique<Sink>(addresses, port, received);
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// The values are taken by copy, so sorting leaves the caller's order alone. The index is q times
// the count, rounded down: of 10 values, q 0.5 takes index 5, the sixth smallest. With q 1.0 the
// index would be 10, one past the end, so it is held to 9 and gives the maximum. No values give 0.
double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

QByteArray entryOf(const QByteArray& nickname, const QByteArray& host) {
    return nickname + " (" + host + ")";
}

// --- messages while some go to switched-off computers ------------------------------------

// The same load on the relay and on the C reference relay (which sends no notices) at once,
// their messages taking turns, so that what else the machine does falls on both alike: live
// messages must not wait behind the switched-off computers.
void messagesWithSwitchedOffRecipients() {
    // Each relay gets 600 messages in the 30 s. Twelve of them, numbers 25, 75 and so on to 575,
    // go to the four switched-off computers, three to each, which makes the 2 %.
    constexpr int Running = 40, Off = 4, PerSecond = 20;
    constexpr auto Duration = 30s;
    test::FakeResolver names;
    std::vector<QHostAddress> running;
    for (int i = 0; i < Running; ++i) {
        running.push_back(loopback(7, 0, i + 1));
        names.add("ws" + QByteArray::number(i) + ".office.local", running.back());
    }
    for (int i = 0; i < Off; ++i)
        names.add("off" + QByteArray::number(i) + ".office.local", loopback(7, 1, i + 1));

    // Messages are numbered across both relays: the even ones go through the C relay.
    std::mutex mutex;
    // Messages on their way between running computers, by number. The sender thread enters them
    // and the sink's callback takes them out, both under the mutex; what is left at the end counts
    // as lost.
    std::map<int, Clock::time_point> sent;
    std::vector<double> latencies[2]; // the C relay's, the relay's
    int notices = 0;
    quint16 port = 0;
    // The sink is declared after everything its callback touches, so it is destroyed before any of
    // it. It also comes before the switched-off computers and the relays, which need the port it
    // settles on.
    auto sink = sinkOn(running, port, [&](const std::string& bytes) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        // A notice is counted and goes no further, so nothing in its text can be taken for a
        // message number.
        if (bytes.find(NoticeTitle) != std::string::npos) {
            ++notices;
            return;
        }
        // The number stands in the text, which is the last line sent, so the last "seq=" is the
        // one to read. "seq=17" gives 17, which is odd and so belongs to the parvane relay.
        const size_t at = bytes.rfind("seq=");
        if (at == std::string::npos)
            return;
        const int n = std::atoi(bytes.c_str() + at + 4);
        const auto it = sent.find(n);
        if (it != sent.end()) {
            latencies[n % 2].push_back(
                std::chrono::duration<double, std::milli>(now - it->second).count());
            // Once timed, a number is forgotten, so a second copy of the same message would not
            // add a second latency.
            sent.erase(it);
        }
    });
    std::vector<std::unique_ptr<test::SwitchedOffComputer>> off;
    for (int i = 0; i < Off; ++i)
        off.push_back(std::make_unique<test::SwitchedOffComputer>(loopback(7, 1, i + 1), port));

    std::printf(
        "Messages while 2 %% go to switched-off computers: %d registered (%d switched off), "
        "%d messages a second to each relay for %lld s, the two relays' messages taking turns\n",
        Running + Off, Off, PerSecond, static_cast<long long>(Duration / 1s));
    RelayServer relay(relayOptions(names, port));
    RelayCounts counts;
    QObject::connect(&relay, &RelayServer::countsChanged,
                     [&](const RelayCounts& c) { counts = c; });
    relay.start();
    for (int i = 0; i < Running; ++i)
        sendFrom(running[size_t(i)], relay.serverPort(),
                 encodeLines({"User" + QByteArray::number(i)}));
    // These registrations are sent from the switched-off computers' own addresses, so the relay
    // counts them as users and the wait below expects 44.
    for (int i = 0; i < Off; ++i)
        sendFrom(loopback(7, 1, i + 1), relay.serverPort(),
                 encodeLines({"Off" + QByteArray::number(i)}));
    waitUntil([&] { return counts.users == Running + Off; }, 10s);
    ReferenceRelay minimal(names, port);
    const quint16 ports[2] = {minimal.port(), relay.serverPort()};

    // For each relay, one message every 50 ms from a running computer; every 50th goes to a
    // switched-off one.
    constexpr int Total = 2 * PerSecond * int(Duration / 1s);
    // Messages to switched-off computers, for each relay. Only the sender thread writes these, and
    // they are read after its join, so they need no lock.
    int toOff[2] = {0, 0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const auto start = Clock::now();
        for (int n = 0; n < Total; ++n) {
            // The time is reckoned from the start and not from the last message, so a slow send
            // does not push all later ones back. The step is 500 ms / 20 = 25 ms, and as the
            // relays alternate, each gets one every 50 ms.
            std::this_thread::sleep_until(start + n * (500ms / PerSecond));
            const int k = n / 2; // this relay's message number
            const int from = k % Running;
            QByteArray to;
            if (k % 50 == 25) {
                const QByteArray i = QByteArray::number(toOff[n % 2]++ % Off);
                to = entryOf("Off" + i, "off" + i + ".office.local");
            } else {
                // The offset from the sender runs from 1 to 39, so nobody writes to himself, and
                // the pairs shift from one round of senders to the next. For k = 45 the sender is
                // 5, the offset 1 + 6, and the recipient 12.
                const int r = (from + 1 + k % (Running - 1)) % Running;
                to = entryOf("User" + QByteArray::number(r),
                             "ws" + QByteArray::number(r) + ".office.local");
                // The entry is made before the send, since the message may arrive before sendFrom
                // returns and would then find no start time. The lock ends with this branch and is
                // not held while sending. Messages to switched-off computers get no entry, so they
                // cannot count as lost.
                std::lock_guard lock(mutex);
                sent[n] = Clock::now();
            }
            sendFrom(running[size_t(from)], ports[n % 2],
                     encodeLines(
                         {"User" + QByteArray::number(from), to, "seq=" + QByteArray::number(n)}));
        }
        done = true;
    });
    waitUntil([&] { return done.load(); }, Duration + 10s);
    sender.join();
    waitUntil(
        [&] {
            // Stragglers get up to 10 s more. Only the notices of the parvane relay are awaited,
            // as the C relay sends none.
            std::lock_guard lock(mutex);
            return sent.empty() && notices >= toOff[1];
        },
        10s);

    // The sink still runs while the figures are printed and its callback could change them, so the
    // lock is held to the end. Declared last, it is released before the sink is destroyed.
    std::lock_guard lock(mutex);
    int lost[2] = {0, 0};
    for (const auto& [n, at] : sent)
        ++lost[n % 2];
    // Prints the line of one relay and returns its p99, from which the ratio at the end is made.
    // The same index, 0 or 1, selects the latencies, the losses and, above, the port.
    const auto print = [&](const char* name, int which) {
        const std::vector<double>& values = latencies[which];
        std::printf("  %-14s between running computers: %zu arrived, p50 %.2f ms, p99 %.2f ms, "
                    "max %.2f ms; lost %d\n",
                    name, values.size(), percentile(values, 0.5), percentile(values, 0.99),
                    percentile(values, 1.0), lost[which]);
        return percentile(values, 0.99);
    };
    const double referenceP99 = print("C epoll relay", 0);
    const double p99 = print("parvane relay", 1);
    std::printf("  parvane relay  to switched-off computers: %d, notices received %d\n", toOff[1],
                notices);
    std::printf("  => live p99 parvane / C relay = %.2f (targets: at most 1 and at most 50 ms, "
                "nothing lost, every notice)\n\n",
                referenceP99 > 0 ? p99 / referenceP99 : 0.0);
}

// --- many deliveries waiting for one switched-off computer --------------------------------

// The number after the first `prefix` in the bytes, or -1.
int numberAfter(const std::string& bytes, const char* prefix) {
    // "Sender12" with the prefix "Sender" gives 12, as atoi stops at the first character that is
    // no digit. An absent prefix gives -1, so that it can be told from number 0.
    const size_t at = bytes.find(prefix);
    return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + std::strlen(prefix));
}

// A relay on the names with the given connect time-out; the counts it publishes land in
// `counts`.
std::unique_ptr<RelayServer> startRelay(const test::FakeResolver& names, quint16 clientPort,
                                        std::chrono::milliseconds timeout, RelayCounts& counts) {
    // The connection keeps a reference to `counts`, so the caller must declare it before the relay
    // and let it outlive the relay. It is made before the start, so that the first counts are not
    // missed.
    RelayServer::Options options = relayOptions(names, clientPort);
    options.connectTimeout = timeout;
    auto relay = std::make_unique<RelayServer>(options);
    QObject::connect(relay.get(), &RelayServer::countsChanged,
                     [&counts](const RelayCounts& c) { counts = c; });
    relay->start();
    return relay;
}

// Each sender sends one message to a computer that was just switched off (it is still
// registered), then asks for the user list.
void listsAfterMessagesToASwitchedOffComputer(int senders) {
    constexpr auto Timeout = 3000ms;
    test::FakeResolver names;
    std::vector<QHostAddress> addresses;
    for (int i = 0; i < senders; ++i) {
        addresses.push_back(loopback(12, 0, i + 1));
        names.add("s" + QByteArray::number(i) + ".office.local", addresses.back());
    }
    const QHostAddress offAddress = loopback(12, 1, 1);
    const QByteArray offEntry = entryOf("Off", "off.office.local");
    names.add("off.office.local", offAddress);

    std::mutex mutex;
    Clock::time_point start;
    // One slot for each sender, -1 until his list has come. A measured time is not negative, so
    // the two cannot be confused.
    std::vector<double> listMs(size_t(senders), -1);
    int notices = 0;
    quint16 port = 0;
    auto sink = sinkOn(addresses, port, [&](const std::string& bytes) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        // Notices are only counted, not told apart by sender; the wait below needs their total
        // alone.
        if (bytes.find(NoticeTitle) != std::string::npos)
            ++notices;
        // The first sender number in the bytes is taken as the one the list is for. It is checked
        // against the range before it serves as an index.
        const int i = numberAfter(bytes, "Sender");
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // bytes begin with the keyword.
        if (bytes.rfind(UserListReplyKeyword, 0) == 0 && i >= 0 && i < senders)
            listMs[size_t(i)] = std::chrono::duration<double, std::milli>(now - start).count();
    });
    RelayCounts counts;
    const auto relay = startRelay(names, port, Timeout, counts);
    sendFrom(offAddress, relay->serverPort(), encodeLines({"Off"}));
    for (int i = 0; i < senders; ++i)
        sendFrom(addresses[size_t(i)], relay->serverPort(),
                 encodeLines({"Sender" + QByteArray::number(i)}));
    // The senders and the computer that is about to go off, hence one more than the senders.
    waitUntil([&] { return counts.users == senders + 1; }, 10s);
    // Created only once all are registered, so the relay still has the user in its list when
    // messages for him arrive. It takes the sink's port, to which the relay delivers.
    test::SwitchedOffComputer off(offAddress, port);

    start = Clock::now();
    for (int i = 0; i < senders; ++i) {
        const QByteArray nickname = "Sender" + QByteArray::number(i);
        // The order matters: the list request comes right behind the message, while the delivery
        // to the switched-off computer can still be waiting for its time-out. A relay that served
        // a sender's requests strictly in turn would hold the list until then.
        sendFrom(addresses[size_t(i)], relay->serverPort(),
                 encodeLines({nickname, offEntry, "Hi"}));
        sendFrom(addresses[size_t(i)], relay->serverPort(),
                 encodeLines({nickname, UserListRequestKeyword}));
    }
    // Serially the last list would wait one time-out per sender.
    waitUntil(
        [&] {
            // The wait is bounded at one and a half times the serial case plus 10 s: 37 s for 6
            // senders, 145 s for 30. A relay that works serially is thus still measured to its end
            // and not cut off.
            std::lock_guard lock(mutex);
            return std::count(listMs.begin(), listMs.end(), -1.0) == 0 && notices == senders;
        },
        senders * Timeout * 3 / 2 + 10s);
    std::lock_guard lock(mutex);
    // Lists that did not come are left out of the first and last times, and the printed number of
    // lists shows how many are missing. With none at all the times are printed as 0.
    std::vector<double> arrived;
    std::copy_if(listMs.begin(), listMs.end(), std::back_inserter(arrived),
                 [](double ms) { return ms >= 0; });
    std::sort(arrived.begin(), arrived.end());
    std::printf("  %2d senders: %zu lists, first after %.0f ms, last after %.0f ms (%.2f x "
                "time-out); %d of %d notices\n",
                senders, arrived.size(), arrived.empty() ? 0.0 : arrived.front(),
                arrived.empty() ? 0.0 : arrived.back(),
                arrived.empty() ? 0.0 : arrived.back() / double(Timeout.count()), notices, senders);
}

// One computer sends many messages to a blackholed computer (nothing answers its connection
// attempts), then one to a running computer.
void manyMessagesToABlackholedComputer() {
    constexpr auto Timeout = 1000ms;
    constexpr int Messages = 70;
    test::FakeResolver names;
    // Only the first two get a sink. The third has a name, so messages for it resolve, but its
    // address is left to the switched-off computer created below.
    const QHostAddress busy = loopback(13, 0, 1), running = loopback(13, 0, 2),
                       blackholed = loopback(13, 0, 3);
    names.add("busy.office.local", busy);
    names.add("running.office.local", running);
    names.add("hole.office.local", blackholed);
    std::mutex mutex;
    Clock::time_point start, lastSent;
    // Both stay -1 when nothing arrives, and are printed so.
    double liveMs = -1, lastNoticeMs = -1;
    int notices = 0;
    quint16 port = 0;
    auto sink = sinkOn({busy, running}, port, [&](const std::string& bytes) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        // Notices are sorted out first, so one that contained the text of the live message would
        // not pass for its arrival. Each overwrites the time of the one before, which leaves that
        // of the last.
        if (bytes.find(NoticeTitle) != std::string::npos) {
            ++notices;
            lastNoticeMs = std::chrono::duration<double, std::milli>(now - start).count();
        } else if (bytes.find("live message") != std::string::npos) {
            liveMs = std::chrono::duration<double, std::milli>(now - lastSent).count();
        }
    });
    test::SwitchedOffComputer hole(blackholed, port);
    RelayCounts counts;
    const auto relay = startRelay(names, port, Timeout, counts);
    sendFrom(running, relay->serverPort(), encodeLines({"Running"}));
    // Only the running computer has registered, so one user is the full count.
    waitUntil([&] { return counts.users == 1; }, 10s);

    const QByteArray holeEntry = entryOf("Hole", "hole.office.local");
    start = Clock::now();
    for (int i = 0; i < Messages; ++i)
        sendFrom(busy, relay->serverPort(),
                 encodeLines({"Busy", holeEntry, "message " + QByteArray::number(i)}));
    {
        // The callback reads this time under the same lock. It is set just before the live message
        // goes out, so the delay printed is that of this message alone, without the time taken to
        // send the 70 before it.
        std::lock_guard lock(mutex);
        lastSent = Clock::now();
    }
    sendFrom(busy, relay->serverPort(),
             encodeLines({"Busy", entryOf("Running", "running.office.local"), "live message"}));
    waitUntil(
        [&] {
            // One after another the 70 time-outs would take 70 s; the wait allows 115 s, so such a
            // relay would still give its figures.
            std::lock_guard lock(mutex);
            return liveMs >= 0 && notices == Messages;
        },
        Messages * Timeout * 3 / 2 + 10s);
    std::lock_guard lock(mutex);
    std::printf("  %d messages to a blackholed computer (time-out %lld ms), then one to a running "
                "one: that one arrived after %.0f ms; %d of %d notices, the last after %.0f ms\n",
                Messages, static_cast<long long>(Timeout.count()), liveMs, notices, Messages,
                lastNoticeMs);
}

void deadHosts() {
    std::printf("Messages to a switched-off computer, then the list, time-out 3 s\n");
    // The same target holds for both sizes, to show whether the wait grows with the number of
    // senders. Served one after another, 6 senders would need 18 s and 30 senders 90 s, against a
    // time-out of 3 s.
    listsAfterMessagesToASwitchedOffComputer(6);
    listsAfterMessagesToASwitchedOffComputer(30);
    std::printf("  (target: every list within 1.2 x time-out)\n");
    manyMessagesToABlackholedComputer();
    std::printf("  (target: the running one within 1 s, every notice within 2 s)\n\n");
}

// --- a flood of large requests -------------------------------------------------------------

constexpr int Flooders = 50;

// The names are built in the child, as a resolver cannot be handed to another process. They cover
// the senders only; the recipients of the flood are given by address.
test::FakeResolver floodNames() {
    test::FakeResolver names;
    for (int i = 0; i < Flooders; ++i)
        names.add("flood" + QByteArray::number(i) + ".office.local", loopback(8, 0, i + 1));
    names.add("asker.office.local", loopback(8, 1, 1));
    return names;
}

// The child: a relay as the program runs it, on the names above, until SIGTERM.
int relayChild(quint16 clientPort) {
    // Declared before the relay, so the names are destroyed after it.
    const test::FakeResolver names = floodNames();
    RelayServer relay(relayOptions(names, clientPort));
    UnixSignals quit({SIGTERM, SIGINT});
    QObject::connect(&quit, &UnixSignals::received, qApp, &QCoreApplication::quit);
    raiseOpenFileLimit();
    returnLargeBlocksToTheSystem();
    // Without a port line the parent sees no output and reports that the relay did not start.
    if (!relay.start())
        return 1;
    // The parent waits for this line to learn the port. Its end of stdout is a pipe, where the
    // text would otherwise stay in the buffer while the event loop runs, so it is flushed at once.
    std::printf("port %u\n", unsigned(relay.serverPort()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void flood(const char* program) {
    constexpr auto FloodTime = 30s, After = 10s;
    const QHostAddress asker = loopback(8, 1, 1);
    // Counted up by the sink's callback and read by the measuring loop, hence atomic.
    std::atomic<int> lists{0};
    quint16 port = 0;
    auto sink = sinkOn({asker}, port, [&](const std::string& bytes) {
        if (bytes.rfind(UserListReplyKeyword, 0) == 0)
            ++lists;
    });
    std::vector<std::unique_ptr<test::SwitchedOffComputer>> off;
    for (int i = 0; i < Flooders; ++i)
        off.push_back(std::make_unique<test::SwitchedOffComputer>(loopback(9, 0, i + 1), port));

    QProcess child;
    // Only the child's error output goes straight to the terminal; its standard output stays
    // readable here for the port line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program),
                {QStringLiteral("--relay-child"), QString::number(port)});
    if (!child.waitForReadyRead(10000)) {
        std::printf("Flood: the relay did not start\n\n");
        return;
    }
    // From "port 40123\n" the first five characters are cut and the line end trimmed, which leaves
    // 40123.
    const quint16 relayPort = quint16(child.readLine().mid(5).trimmed().toUInt());
    const int pid = int(child.processId());

    std::atomic<bool> stop{false};
    std::atomic<long> floodRequests{0};
    std::vector<std::thread> flooders;
    // All flooders read this one body, and nobody writes to it. Each thread encodes its own
    // request from it once and then sends that again and again.
    const QByteArray body(1000000, 'x');
    for (int i = 0; i < Flooders; ++i) {
        flooders.emplace_back([&, i] {
            const QByteArray request =
                encodeLines({"Flooder" + QByteArray::number(i),
                             entryOf("Off", loopback(9, 0, i + 1).toString().toLatin1()), body});
            // The next request starts as soon as the last returns, so each computer has one at a
            // time under way. Only those for which sendFrom reports success are counted. The flag
            // is looked at between requests, so a join may have to wait for the one in hand.
            while (!stop)
                floodRequests += sendFrom(loopback(8, 0, i + 1), relayPort, request) ? 1 : 0;
        });
    }

    // A list request from another computer every second, during the flood and after it. A
    // relay past 1 GiB ends the flood early, so that the machine is not exhausted.
    constexpr long GuardKiB = 1L << 20;
    std::vector<double> answers;
    int unanswered = 0;
    long peak = 0;
    bool guarded = false;
    const auto start = Clock::now();
    for (int second = 0; Clock::now() - start < FloodTime + After; ++second) {
        // This happens once, since `stop` is set within: the threads are joined a single time, and
        // a peak measured later cannot change `guarded`. The loop then goes on without the flood,
        // to see how the relay answers afterwards.
        if ((Clock::now() - start >= FloodTime || peak > GuardKiB) && !stop) {
            guarded = peak > GuardKiB;
            stop = true;
            for (std::thread& t : flooders)
                t.join();
        }
        const int before = lists;
        QElapsedTimer answer;
        answer.start();
        sendFrom(asker, relayPort, encodeLines({"Asker", "USERLIST?"}));
        const bool answered = waitUntil([&] { return lists > before; }, 2s);
        // A request without an answer enters with the roughly 2 s it was waited for, so the
        // slowest figure shows it as well.
        answers.push_back(double(answer.nsecsElapsed()) / 1e6);
        unanswered += answered ? 0 : 1;
        peak = std::max(peak, rssKiB(pid));
        // Seconds are reckoned from the start. After an answer that took longer than a second, the
        // time lies in the past and the next request follows at once.
        std::this_thread::sleep_until(start + (second + 1) * 1s);
    }
    // If the loop ended before it stopped the flooders, they are stopped here. A thread still
    // joinable when destroyed would end the program, while joining one twice is an error, hence
    // the test.
    stop = true;
    for (std::thread& t : flooders) {
        if (t.joinable())
            t.join();
    }
    // The samples taken once a second can miss a short peak, so the process's own peak is asked
    // for too. This must come before SIGTERM, while the process still exists.
    peak = std::max(peak, peakRssKiB(pid));

    QElapsedTimer ending;
    ending.start();
    ::kill(pid, SIGTERM);
    // A relay that ignores the signal is waited for 10 s at most and then killed, so that it does
    // not outlive the benchmark. The time is taken before that.
    const bool ended = child.waitForFinished(10000);
    const double endMs = double(ending.elapsed());
    if (!ended)
        child.kill();
    std::printf(
        "Flood: %d computers sending requests of 1 MB to switched-off computers for %lld s\n",
        Flooders, static_cast<long long>(FloodTime / 1s));
    std::printf("  %ld requests sent; relay peak RSS %.1f MiB (target: below 256 MiB)%s\n",
                floodRequests.load(), peak / 1024.0,
                guarded ? "; the flood was ended early at 1 GiB" : "");
    std::printf("  list requests from another computer: %zu, unanswered within 2 s %d, slowest "
                "%.0f ms (target: all within 2 s)\n",
                answers.size(), unanswered, percentile(answers, 1.0));
    std::printf("  SIGTERM: %s after %.0f ms (target: within 2 s)\n\n",
                ended ? "ended" : "NOT ended", endMs);
}

// --- many slow connections ------------------------------------------------------------------

void slowConnections() {
    constexpr int Slow = 200;
    constexpr auto Duration = 25s;
    test::FakeResolver names;
    for (int i = 0; i < Slow; ++i)
        names.add("slow" + QByteArray::number(i) + ".office.local", loopback(10, 0, i + 1));
    const QHostAddress asker = loopback(10, 1, 1);
    names.add("asker.office.local", asker);
    std::atomic<int> lists{0};
    quint16 port = 0;
    // The asker's is the only address with a sink, so whatever arrives is taken as an answer to
    // him.
    auto sink = sinkOn({asker}, port, [&](const std::string&) { ++lists; });
    RelayServer relay(relayOptions(names, port));
    relay.start();

    // Each connection sends one byte every 10 s and never ends its request.
    std::vector<int> sockets;
    for (int i = 0; i < Slow; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Binding to port 0 lets the system choose the port but fixes the address, so that each
        // connection comes from a computer of its own. It has to precede the connect, which would
        // otherwise choose the source address itself.
        sockaddr_in local{AF_INET, 0, {htonl(loopback(10, 0, i + 1).toIPv4Address())}, {}};
        sockaddr_in remote{AF_INET, htons(relay.serverPort()), {htonl(INADDR_LOOPBACK)}, {}};
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
            sockets.push_back(fd);
        else
            ::close(fd);
    }
    std::vector<double> answers;
    int unanswered = 0;
    const auto start = Clock::now();
    for (int second = 0; Clock::now() - start < Duration; ++second) {
        // With 25 s to run, this is so in rounds 0, 10 and 20. The relay may have closed a
        // connection by then; MSG_NOSIGNAL makes such a send fail instead of raising SIGPIPE,
        // which would end the benchmark.
        if (second % 10 == 0) {
            for (const int fd : sockets)
                ::send(fd, "S", 1, MSG_NOSIGNAL);
        }
        const int before = lists;
        QElapsedTimer answer;
        answer.start();
        sendFrom(asker, relay.serverPort(), encodeLines({"Asker", "USERLIST?"}));
        unanswered += waitUntil([&] { return lists > before; }, 2s) ? 0 : 1;
        answers.push_back(double(answer.nsecsElapsed()) / 1e6);
        // The condition never holds, so this passes what is left of the second.
        waitUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            start + (second + 1) * 1s - Clock::now()));
    }
    // They stay open until the last list request is done, as they are the load it is measured
    // under.
    for (const int fd : sockets)
        ::close(fd);
    std::printf("Slow connections: %zu from %d addresses, one byte each every 10 s, for %lld s\n",
                sockets.size(), Slow, static_cast<long long>(Duration / 1s));
    std::printf("  list requests from another computer: %zu, unanswered within 2 s %d, p50 %.1f "
                "ms, slowest %.1f ms (target: within 2 s)\n\n",
                answers.size(), unanswered, percentile(answers, 0.5), percentile(answers, 1.0));
}

// --- sweeps with many computers switched off ------------------------------------------------

// With a backlog, one switched-off user has that many messages waiting for him as the sweep
// begins.
void sweep(int users, int silent, int backlog = 0) {
    constexpr auto Timeout = 3000ms;
    const QHostAddress answering = loopback(11, 0, 1);
    const QHostAddress silentAddress = loopback(11, 0, 2);
    quint16 port = 0;
    // What arrives is of no interest; the sink is there so that probes and lists to the answering
    // users can be delivered.
    auto sink = sinkOn({answering}, port, [](const std::string&) {});
    test::SwitchedOffComputer off(silentAddress, port);
    test::FakeResolver names;
    // Exactly `silent` users, spread evenly.
    const auto isSilent = [&](int i) {
        // User i is silent where the running share i * silent / users, rounded down, steps up by
        // one. It climbs from 0 to `silent` over all users, so there are exactly that many steps.
        // With 400 of 1000, user 1 stays at 0, user 2 reaches 1200 / 1000 = 1 and is silent, user
        // 3 stays at 1, and user 4 reaches 2 and is silent.
        return qint64(i + 1) * silent / users > qint64(i) * silent / users;
    };
    for (int i = 0; i < users; ++i)
        names.add("pc" + QByteArray::number(i) + ".office.local",
                  isSilent(i) ? silentAddress : answering);

    // The pool gets a copy of the names, so all of them must have been added before this. From
    // here on each object is built on the one before, and the reverse order of destruction takes
    // the user down before what it uses.
    LookupPool pool(std::make_shared<test::FakeResolver>(names), {});
    PooledLookups lookups(pool);
    HostAddressCache addresses(lookups, {});
    TcpDeliveries deliveries(addresses, Timeout);
    QElapsedTimer clock;
    qint64 probesSettledMs = -1;
    // The callback below needs the relay while that is still being constructed, so it goes through
    // this pointer. It stays null until the sweep is about to begin, and until then the callback
    // does nothing.
    Relay* relayPointer = nullptr;
    Relay relay(deliveries, {port, [] { return QByteArray("BENCHHOST"); }, 256, 4096,
                             [&] {
                                 // The first time the registry is seen smaller than it began,
                                 // during the sweep, is taken as the moment the probes settled.
                                 // Later calls leave the time alone, and it stays -1 if no user is
                                 // removed.
                                 if (probesSettledMs < 0 && relayPointer &&
                                     relayPointer->isSweeping() &&
                                     relayPointer->registry().size() < users)
                                     probesSettledMs = clock.elapsed();
                             }});
    int known = 0;
    for (int i = 0; i < users; ++i) {
        const QByteArray host = "pc" + QByteArray::number(i) + ".office.local";
        addresses.refresh(host); // as each user's requests do
        // Counts the lookups that have finished. The sweep begins only after they are waited for,
        // so that its time is that of the probes and not of resolving names.
        addresses.lookup(host, [&known](const auto&) { ++known; });
        relay.processRequest({entryOf("User" + QByteArray::number(i), host)});
    }
    waitUntil([&] { return known == users; }, 30s);
    // Only the first silent user gets a backlog; `first` makes the loop pass over the others.
    for (int i = 0, first = -1; i < users && backlog > 0; ++i) {
        if (!isSilent(i) || first >= 0)
            continue;
        first = i;
        const QByteArray to =
            entryOf("User" + QByteArray::number(i), "pc" + QByteArray::number(i) + ".office.local");
        // The sender should be a user who answers. With 400 of 1000 the first silent user is 2 and
        // his neighbour 3 answers, so 3 sends; a silent neighbour would be skipped for the one
        // after.
        const int from = isSilent(i + 1) ? i + 2 : i + 1;
        for (int m = 0; m < backlog; ++m)
            relay.processRequest({entryOf("User" + QByteArray::number(from),
                                          "pc" + QByteArray::number(from) + ".office.local"),
                                  to, "message " + QByteArray::number(m)});
    }
    // Set only now, so that nothing during registration or the backlog can be taken for the
    // sweep's result.
    relayPointer = &relay;
    bool finished = false;
    SweepReport report;
    clock.start();
    // The report is copied, as it is printed after the callback has returned. The wait for it is
    // bounded: 120 s without a backlog, and 225 s more with one of 50.
    relay.sweep([&](const SweepReport& r) {
        report = r;
        finished = true;
    });
    // Serially, the backlog would hold the probe for one time-out per message.
    waitUntil([&] { return finished; }, 120s + backlog * Timeout * 3 / 2);
    const double total = double(clock.elapsed());
    bool exact = relay.registry().size() == users - silent;
    for (const QByteArray& entry : relay.registry().entries()) {
        const int i = entry.mid(entry.indexOf("(pc") + 3).toInt();
        exact = exact && !isSilent(i);
    }
    std::printf("  %5d users, %4d switched off, a backlog of %2d: probes settled after %6lld ms "
                "(%.2f x time-out), %lld removed%s; lists to the rest sent after %.0f ms\n",
                users, silent, backlog, static_cast<long long>(probesSettledMs),
                double(probesSettledMs) / double(Timeout.count()),
                static_cast<long long>(report.removed),
                exact ? ", exactly the switched-off" : ", WRONG ones", total);
}

void sweeps() {
    std::printf("Sweeps, every user probed at once, connect time-out 3 s\n");
    // The first two differ only in the backlog, so what it costs can be read from them directly.
    // The third has ten times the users, one in ten of them silent.
    sweep(1000, 400);
    sweep(1000, 400, 50);
    sweep(10000, 1000);
    std::printf("  (target: probes settle within 1.5 x time-out, 1.2 x with a backlog; dropped "
                "exactly the switched-off)\n\n");
}

} // namespace
} // namespace parvane::bench

int main(int argc, char** argv) {
    // The child's role is decided before anything else, so it runs none of the parts. The
    // application object must exist first, since the relay's signal handling quits through it and
    // its event loop is run.
    if (argc == 3 && std::string(argv[1]) == "--relay-child") {
        QCoreApplication app(argc, argv);
        return parvane::bench::relayChild(quint16(std::atoi(argv[2])));
    }
    QCoreApplication app(argc, argv);
    // The parts hold many sockets at once in this process, such as the 200 slow connections with
    // both ends here. The child raises its own limit.
    parvane::raiseOpenFileLimit();
    std::vector<std::string> parts(argv + 1, argv + argc);
    const auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    QElapsedTimer total;
    total.start();
    // The parts run in this fixed order whatever the order of the arguments, and a name that fits
    // none of them is passed over.
    if (wanted("switched-off"))
        parvane::bench::messagesWithSwitchedOffRecipients();
    if (wanted("slow"))
        parvane::bench::slowConnections();
    if (wanted("dead-host"))
        parvane::bench::deadHosts();
    if (wanted("sweep"))
        parvane::bench::sweeps();
    // The path this program was started with is handed on, as the flood starts the same program
    // again for its relay.
    if (wanted("flood"))
        parvane::bench::flood(argv[0]);
    std::printf("Benchmark ran %.1f s\n", total.elapsed() / 1000.0);
    return 0;
}
