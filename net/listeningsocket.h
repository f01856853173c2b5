#pragma once
// A listening TCP socket on plain system calls. QTcpServer makes and sets up a socket object
// for every connection it accepts; here one accept is one system call that gives the
// connection's descriptor, non-blocking, and its peer's address.

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;

namespace parvane {

class ListeningSocket : public QObject {
    Q_OBJECT
public:
    struct Accepted {
        int descriptor; // non-blocking, closed on exec
        QHostAddress peer;
    };

    explicit ListeningSocket(QObject* parent = nullptr);
    ~ListeningSocket() override;

    // False when the address cannot be bound; errorString() then says why.
    bool listen(const QHostAddress& address, quint16 port, int backlog);
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_port; }

    // The next connection the system has waiting; none when it has none now.
    std::optional<Accepted> accept();
    // Whether incoming() is emitted while connections wait (on from listen()).
    void setAccepting(bool on);
    bool isAccepting() const;

Q_SIGNALS:
    void incoming();

private:
    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_error;
    quint16 m_port = 0;
};

} // namespace parvane
