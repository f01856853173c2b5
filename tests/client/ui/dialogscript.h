#pragma once
// Drives modal dialogs in tests: each time a watched dialog is shown, the next scripted action
// for it runs inside its event loop. A dialog still open five seconds later is closed with
// result 2 and the test fails, so no test can hang on exec().

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace parvane::test {

class DialogScript : public QObject {
public:
    using Action = std::function<void()>;

    // The action runs at the next showing of the dialog.
    void onShow(QDialog& dialog, Action action) {
        if (!m_actions.contains(&dialog))
            dialog.installEventFilter(this);
        m_actions[&dialog].push_back(std::move(action));
    }

    // How many times the watched dialogs were shown.
    int shown(const QDialog& dialog) const {
        const auto it = m_shown.find(&dialog);
        return it == m_shown.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = static_cast<QDialog*>(watched);
        ++m_shown[dialog];
        std::deque<Action>& actions = m_actions[dialog];
        Action action;
        if (!actions.empty()) {
            action = std::move(actions.front());
            actions.pop_front();
        } else {
            ADD_FAILURE() << "unscripted dialog shown: " << dialog->objectName().toStdString();
        }
        const int showing = m_shown[dialog];
        QTimer::singleShot(0, dialog, [action] {
            if (action)
                action();
        });
        QPointer<QDialog> guarded(dialog);
        QTimer::singleShot(5000, dialog, [this, guarded, showing] {
            if (guarded && guarded->isVisible() && m_shown[guarded] == showing) {
                ADD_FAILURE() << "dialog left open: " << guarded->objectName().toStdString();
                guarded->done(2);
            }
        });
        return false;
    }

private:
    std::map<const QDialog*, std::deque<Action>> m_actions;
    std::map<const QDialog*, int> m_shown;
};

} // namespace parvane::test
