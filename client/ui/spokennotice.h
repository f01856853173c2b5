#pragma once
// What a screen reader is to say unasked, such as an arriving message: a line in the status
// bar, a notification to the accessibility tree, that appears with its text and is removed a
// few seconds later.
//
// Qt 6.4 has no announcement event, and a reader such as orca says nothing about a text that
// changes away from the focus; what it does say unasked is a notification that appears (it
// speaks "notification" and the labels in it). Each text is a notice of its own: a notice
// hidden again would be spoken once more, so it is deleted instead, and also as the window
// hides, before a later show could bring it back.

#include <QPointer>
#include <QWidget>
#include <chrono>

class QLabel;
class QStatusBar;

namespace parvane::ui {

class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    QString text() const;

private:
    friend class SpokenNotices;
    SpokenNotice(const QString& text, QWidget* parent);
    QLabel* m_label;
};

// The status bar's notices, one at a time; the bar's own field steps aside while one shows.
class SpokenNotices : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds Shown{5000};

    SpokenNotices(QStatusBar& bar, QWidget& field);

    // Says the text now, if the window is on screen: a hidden window has nobody to tell.
    void say(const QString& text);
    SpokenNotice* current() const { return m_current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remove();

    QStatusBar& m_bar;
    QWidget& m_field;
    QPointer<SpokenNotice> m_current;
};

} // namespace parvane::ui
