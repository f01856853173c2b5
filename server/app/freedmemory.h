#pragma once
// Gives the heap pages that a burst of requests has freed back to the system. glibc keeps
// freed memory in the arena of the thread that used it, where a few live blocks pin whole
// pages: after a thousand registrations at once the reading thread's arena held 7 MiB, nearly
// all of it free. malloc_trim() returns the free pages of every arena; it runs once the relay
// has been quiet for a second, again half a minute later (when what the relay remembers for a
// few seconds, such as peer names, has let go), and every 10 s while it stays busy.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace parvane {

class RelayServer;

class FreedMemory : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds Quiet{1000};
    static constexpr std::chrono::milliseconds Late{30000};
    static constexpr std::chrono::milliseconds Busy{10000};

    explicit FreedMemory(QObject* parent = nullptr);
    // Trims after what the relay does from now on; its counters tell when it works.
    void follow(const RelayServer& relay);

private:
    void worked();
    void trim();

    QTimer m_quiet;
    QTimer m_late;
    QElapsedTimer m_sinceTrim;
};

} // namespace parvane
