#pragma once
// A listening TCP socket on plain system calls. QTcpServer makes and sets up a socket object
// for every connection it accepts; here one accept is one system call on Linux that gives the
// connection's descriptor, non-blocking, and its peer's address.
//
// When the process or the system has no descriptor left for a connection, accepting pauses for
// a while that doubles, 10 ms up to a second, while accepts keep failing: the notifier is
// level-triggered and would otherwise call at once again, for as long as the shortage lasts.
// The waiting connections stay in the system's queue, to be read once descriptors are free.
// (Keeping a spare descriptor to accept and close them, as some servers do, would end them
// unread: a client never reads an answer, so its message would be lost without a word.)

#include "net/socketapi.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class QSocketNotifier;

namespace parvane {

class ListeningSocket : public QObject {
    Q_OBJECT
public:
    using Accepted = socketapi::Accepted; // non-blocking, not inherited

    static constexpr std::chrono::milliseconds FirstPause{10};
    static constexpr std::chrono::milliseconds LongestPause{1000};

    explicit ListeningSocket(QObject* parent = nullptr);
    ~ListeningSocket() override;

    // False when the address cannot be bound; errorString() then says why.
    bool listen(const QHostAddress& address, quint16 port, int backlog);
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_port; }

    // The next connection the system has waiting; none when it has none now, or none that can
    // be taken now (then accepting pauses, and incoming() tells again after the pause). It may
    // be called during a pause: descriptors the owner closed may be free again.
    std::optional<Accepted> accept();
    // Whether incoming() is emitted while connections wait (on from listen()).
    void setAccepting(bool on);
    // On, and not paused.
    bool isAccepting() const;

Q_SIGNALS:
    void incoming();

private:
    // Accepts failing one after another, the first one's error logged once.
    struct Shortage {
        QElapsedTimer since;
        QElapsedTimer sinceFailure;
        int failed;
    };

    void failed(int error);
    void endPause();
    void endShortage();
    void updateNotifier();

    socketapi::Socket m_descriptor = socketapi::NoSocket;
    QSocketNotifier* m_notifier = nullptr;
    QString m_error;
    quint16 m_port = 0;
    bool m_accepting = true; // as the owner wants it
    QTimer m_pause;
    std::chrono::milliseconds m_nextPause = FirstPause;
    std::optional<Shortage> m_shortage;
};

} // namespace parvane
