#pragma once
// While Qt opens the display: where no display plugin can start (the Wayland plugin missing,
// a compositor or X server that does not answer), Qt prints its lines and aborts. The guard
// holds Qt's messages back meanwhile and turns the abort into one line and status 1; once
// the display is open it hands the held messages on as they came.

#include <QByteArray>
#include <QtGlobal>

namespace parvane {

class DisplayStartGuard {
public:
    // platform: what was asked for, for the line (empty: Qt's choice).
    explicit DisplayStartGuard(const QByteArray& platform);
    ~DisplayStartGuard(); // the display is open
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;

private:
    QtMessageHandler m_previous;
};

// The line for a display that could not be opened.
QByteArray displayFailedLine(const QByteArray& platform);

} // namespace parvane
