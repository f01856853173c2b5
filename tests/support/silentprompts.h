#pragma once
// The main window's questions and messages answered without a window: every message is
// dropped, every input question gives back its prefilled text.

#include "client/ui/userprompts.h"

namespace parvane::test {

class SilentPrompts final : public ui::UserPrompts {
public:
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    QString input(const QString&, const QString& prefill) override { return prefill; }
};

} // namespace parvane::test
