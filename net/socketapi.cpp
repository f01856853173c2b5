#include "net/socketapi.h"

namespace parvane::socketapi {

bool connectWithin(Socket socket, quint32 address, quint16 port,
                   std::chrono::milliseconds timeout) {
    if (connectIPv4(socket, address, port))
        return true;
    return errorKind(lastError()) == ErrorKind::InProgress && waitWritable(socket, timeout) &&
           connectError(socket) == 0;
}

bool sendWithin(Socket socket, QByteArrayView bytes, std::chrono::milliseconds timeout) {
    while (!bytes.isEmpty()) {
        const qint64 sent = send(socket, bytes.data(), bytes.size());
        const ErrorKind failure = sent < 0 ? errorKind(lastError()) : ErrorKind::Other;
        if (sent > 0)
            bytes = bytes.sliced(sent);
        else if (failure == ErrorKind::Interrupted)
            continue;
        else if (failure != ErrorKind::WouldBlock || !waitWritable(socket, timeout))
            return false;
    }
    return true;
}

} // namespace parvane::socketapi
