#pragma once
// The beep: three alerts 200 ms apart, driven by a timer so the event loop keeps running.
// A beep that arrives while one sounds adds its three alerts after it.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace parvane {

class BeepSequencer : public QObject {
    Q_OBJECT
public:
    static constexpr int AlertsPerBeep = 3;
    static constexpr std::chrono::milliseconds Pause{200};

    // alert plays one alert sound (the desktop's bell); given by the UI.
    explicit BeepSequencer(std::function<void()> alert, QObject* parent = nullptr,
                           std::chrono::milliseconds pause = Pause);

    void beep();
    bool isSounding() const;

private:
    void alertOnce();

    std::function<void()> m_alert;
    QTimer m_timer;
    int m_remaining = 0;
};

} // namespace parvane
