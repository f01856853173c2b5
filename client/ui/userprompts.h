#pragma once
// The modal questions and messages of the main window, behind an interface so that tests can
// answer them without opening a window.

#include <QString>

namespace parvane::ui {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // Message boxes titled "Error", "Warning" and "Information" with one "OK" button.
    virtual void error(const QString& text) = 0;
    virtual void warning(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    // The input dialog with an empty title: the text typed, or the prefilled text on Cancel.
    virtual QString input(const QString& prompt, const QString& prefill) = 0;
};

} // namespace parvane::ui
