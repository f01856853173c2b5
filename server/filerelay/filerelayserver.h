#pragma once
// The relay's file transfers on a thread of their own, beside the relay's thread. A file is
// hashed, written and flushed to disk as it arrives, and after a restart an upload's bytes are
// hashed again before it goes on, seconds for a large file: on the relay's thread that would
// hold every message meanwhile, so the line protocol never waits for a file this way. What the
// spool needs of the registry comes from the relay's thread as copies of its entries, sent on
// each change straight to this thread; the spool's counters come back to the owner's thread
// the same way. The two threads share nothing else but the pool of name lookups.

#include "server/filerelay/filerelayoptions.h"
#include "server/spool/spool.h"

#include <QObject>
#include <QThread>
#include <memory>

namespace parvane {
class RelayServer;
}

namespace parvane::files {

class FileRelay;

class FileRelayServer : public QObject {
    Q_OBJECT
public:
    // The relay must outlive this and be started before it.
    FileRelayServer(FileRelayOptions options, RelayServer& relay, QObject* parent = nullptr);
    ~FileRelayServer() override;

    // Reads the relay's key, or makes it on the first start, then takes up the spool and
    // listens. False, with errorString(), when the channel cannot run; the relay runs on
    // without it.
    bool start();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    QByteArray fingerprint() const { return m_fingerprint; }

Q_SIGNALS:
    void countsChanged(const parvane::spool::SpoolCounters& counts);

private:
    struct ThreadParts;
    void stop();

    FileRelayOptions m_options;
    RelayServer& m_relay;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on the thread
    std::unique_ptr<ThreadParts> m_parts;
    QString m_error;
    quint16 m_port = 0;
    QByteArray m_fingerprint;
};

// Reads or makes the relay's key in the state directory and gives its fingerprint, or none
// with the reason.
std::optional<QByteArray> relayFingerprint(const QString& stateDirectory, QString& error);

} // namespace parvane::files
