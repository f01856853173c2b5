#pragma once
// Gives the heap pages that a burst of requests has freed back to the system (heaptrim.h):
// once the relay has been quiet for a second, again half a minute later (when what the relay
// remembers for a few seconds, such as peer names, has let go), and every 10 s while it stays
// busy.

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
