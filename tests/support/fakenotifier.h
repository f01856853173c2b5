#pragma once
// A notifier that records what it is asked to show; activate() plays the user's click.

#include "client/ui/notifier.h"

#include <QList>

namespace parvane::test {

class FakeNotifier : public ui::Notifier {
public:
    void show(const ui::Notice& notice) override {
        shown.append(notice);
        showing = true;
    }
    void withdraw() override { showing = false; }
    void activate() { Q_EMIT activated(); }

    QList<ui::Notice> shown;
    bool showing = false;
};

} // namespace parvane::test
