#pragma once
// UserPrompts on the standard message boxes and the text question.

#include "client/ui/userprompts.h"

class QWidget;

namespace parvane::ui {

class StandardPrompts final : public UserPrompts {
public:
    explicit StandardPrompts(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void error(const QString& text) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    QString input(const QString& prompt, const QString& prefill) override;

private:
    QWidget* m_parent;
};

} // namespace parvane::ui
