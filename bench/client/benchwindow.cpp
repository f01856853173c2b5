/*
 * Wires a session to a main window and two dialogs, and supplies the benches with synthetic user
 * lists and timing summaries. The constructor builds from the session outwards, since each later
 * object takes an earlier one.
 */
#include "bench/client/benchwindow.h"

#include <algorithm>
#include <numeric>

namespace parvane::bench {

BenchWindow::BenchWindow(ClientListener* listener) {
    SessionEnvironment environment;
    // Points at a member declared before the session, so it is destroyed after it.
    environment.transport = &transport;
    environment.listener = listener;
    environment.files = {dir.filePath(QStringLiteral("parvane.ini")),
                         dir.filePath(QStringLiteral("parvane.unr"))};
    session = std::make_unique<ClientSession>(environment);
    form = std::make_unique<ui::TForm1>(*session,
                                        ui::TForm1Environment{&prompts, QStringLiteral("parvane")});
    form->FormCreate();
    session->rename("Bench");
    compose = std::make_unique<ui::TForm2>(form.get());
    reading = std::make_unique<ui::TForm3>(form.get());
    form->setDialogs(*compose, *reading);
    form->show();
}

QByteArrayList userListReply(int count, int variant, const QByteArray& ownName) {
    QByteArrayList reply{"USERLIST:", ownName + " (pc0.corp.local)"};
    // The own entry follows the header line again as the first of the `count` users, so the loop
    // starts at 1.
    reply.append(ownName + " (pc0.corp.local)");
    for (int i = 1; i < count; ++i) {
        const QByteArray n = QByteArray::number(i == 1 ? 100000 + variant : i);
        if (i % 3 == 0) // "Гость N" in Windows-1251, from the branch office's domain
            reply.append("\xC3\xEE\xF1\xF2\xFC " + n + " (ws" + n + ".branch.example.org)");
        else
            reply.append("User " + n + " (pc" + n + ".corp.local)");
    }
    return reply;
}

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    // Leaves all figures zero; below, size() - 1 would wrap around.
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    // Needs sorted values; the index is truncated: of 200 values, p50 takes index 99 and p99 index
    // 197.
    const auto at = [&](double q) { return values[std::size_t(q * double(values.size() - 1))]; };
    spread.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    spread.p50 = at(0.5);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

} // namespace parvane::bench
