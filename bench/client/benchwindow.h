#pragma once
// The client's real main window and dialogs for the interface benches: requests go nowhere,
// questions are answered with their prefill, files lie in a temporary directory.

#include "client/core/clientsession.h"
#include "client/ui/tform1.h"
#include "client/ui/tform2.h"
#include "client/ui/tform3.h"
#include "client/ui/userprompts.h"
#include "net/transport.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace parvane::bench {

// Every request "reaches" the relay at once and is dropped.
class NullTransport final : public Transport {
public:
    bool deliver(const Delivery&) override { return true; }
};

class SilentPrompts final : public ui::UserPrompts {
public:
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    QString input(const QString&, const QString& prefill) override { return prefill; }
};

struct BenchWindow {
    // With a listener, requests from the relay arrive through it as in the program.
    explicit BenchWindow(ClientListener* listener = nullptr);

    QTemporaryDir dir;
    NullTransport transport;
    SilentPrompts prompts;
    std::unique_ptr<ClientSession> session; // nickname "Bench"
    std::unique_ptr<ui::TForm1> form;
    std::unique_ptr<ui::TForm2> compose;
    std::unique_ptr<ui::TForm3> reading;
};

// A user-list reply of `count` entries: about two thirds in the own domain, the rest in
// another; `variant` swaps one user for another, so that consecutive replies differ.
QByteArrayList userListReply(int count, int variant, const QByteArray& ownName);

// p50, p99 and the largest of the values, in the unit given.
struct Spread {
    double mean = 0, p50 = 0, p99 = 0, max = 0;
};
Spread spreadOf(std::vector<double> values);

} // namespace parvane::bench
