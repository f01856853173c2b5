#include "tests/support/listenertest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parvane::test {

int connectFrom(const QHostAddress& from, quint16 port, QByteArrayView bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 leaves the choice of source port to the system.
    sockaddr_in local{AF_INET, 0, {htonl(from.toIPv4Address())}, {}};
    sockaddr_in remote{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size())
        return fd;
    ::close(fd);
    return -1;
}

} // namespace parvane::test
