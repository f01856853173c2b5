#pragma once
// The client's listener: requests from the relay on ClientPort, ten read at once in the order
// they come, 30 s without data, 1 MiB. Peers the filter refuses are closed unread.

#include <QByteArrayList>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>

namespace parvane {

class BoundedAdmission;
class RequestListener;
struct ReceivedRequest;

class ClientListener : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port; // ClientPort unless a test says otherwise
        std::function<bool(const QHostAddress&)> acceptPeer; // none: every peer
        Options();
    };

    explicit ClientListener(Options options, QObject* parent = nullptr);
    ~ClientListener() override;

    // False when the port cannot be bound; the client then runs on without incoming requests.
    bool listen();
    QString errorString() const; // why listen() failed
    quint16 port() const;        // the port asked for
    quint16 serverPort() const;  // the port listened on; 0 while not listening

Q_SIGNALS:
    // One whole request, in the order of its lines; emitted on this object's thread.
    void requestReceived(const QByteArrayList& lines);

private:
    std::unique_ptr<BoundedAdmission> m_admission;
    std::unique_ptr<RequestListener> m_listener; // ends before its admission

    quint16 m_port;
};

} // namespace parvane
