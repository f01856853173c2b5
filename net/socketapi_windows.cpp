#include "net/socketapi.h"

#include "protocol/wiretext.h"

#include <QString>
#include <map>
#include <mutex>
#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "net/socketaddress.h"

namespace parvane::socketapi {

namespace {

// Winsock is started by the first call that makes a socket or asks the resolver, once for the
// process, and stays started until it ends.
void startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    Q_UNUSED(started); // a failure shows in the call that follows
}

// Closes a socket that failed to be set up, keeping the code of the failure.
Socket closeFailed(SOCKET socket) {
    const int error = WSAGetLastError();
    closesocket(socket);
    WSASetLastError(error);
    return NoSocket;
}

bool setNonBlocking(SOCKET socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

Socket newSocket(int family) {
    startWinsock();
    const SOCKET socket = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return NoSocket;
    return setNonBlocking(socket) ? Socket(socket) : closeFailed(socket);
}

// select() rather than WSAPoll(), which does not report a connect that failed before Windows
// 10 2004: a connect that settled either way shows as writable or as an exception.
bool waitFor(Socket socket, bool writable, std::chrono::milliseconds timeout) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(SOCKET(socket), &ready);
    FD_SET(SOCKET(socket), &failed);
    timeval limit{long(timeout.count() / 1000), long(timeout.count() % 1000 * 1000)};
    return ::select(0, writable ? nullptr : &ready, writable ? &ready : nullptr, &failed, &limit) >
           0;
}

// What FormatMessage says of a code, in English where the system has it, on one line.
std::string describe(int error) {
    wchar_t text[512];
    DWORD length = 0;
    for (const DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                DWORD(error), language, text, DWORD(std::size(text)), nullptr);
        if (length > 0)
            break;
    }
    QString description = QString::fromWCharArray(text, int(length)).trimmed();
    if (description.endsWith(QLatin1Char('.')))
        description.chop(1);
    if (description.isEmpty())
        description = QStringLiteral("Winsock error %1").arg(error);
    return description.toStdString();
}

} // namespace

int lastError() {
    return WSAGetLastError();
}

ErrorKind errorKind(int error) {
    switch (error) {
    case WSAEWOULDBLOCK:
        return ErrorKind::WouldBlock;
    case WSAEINPROGRESS:
    case WSAEALREADY:
        return ErrorKind::InProgress;
    case WSAEINTR:
        return ErrorKind::Interrupted;
    // What accept() meets when a waiting connection was ended or its network failed.
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENETDOWN:
    case WSAENETRESET:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH:
        return ErrorKind::Aborted;
    case WSAECONNREFUSED:
        return ErrorKind::Refused;
    default:
        return ErrorKind::Other;
    }
}

// Windows has no static texts for its codes: each is asked for once and kept. There are a few
// dozen codes, so what is kept stays small.
const char* errorText(int error) {
    static std::mutex guard;
    static std::map<int, std::string> texts;
    const std::lock_guard lock(guard);
    auto it = texts.find(error);
    if (it == texts.end())
        it = texts.emplace(error, describe(error)).first;
    return it->second.c_str();
}

// SO_EXCLUSIVEADDRUSE where POSIX has SO_REUSEADDR: Winsock binds a port in TIME_WAIT again
// by itself, and its SO_REUSEADDR would let another program take over a port in use.
Socket listenTcp(const QHostAddress& address, quint16 port, int backlog) {
    sockaddr_storage local;
    const int length = socketAddress(address, port, local);
    if (length == 0) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return NoSocket;
    }
    const Socket made = newSocket(local.ss_family);
    if (made == NoSocket)
        return NoSocket;
    const SOCKET socket = SOCKET(made);
    const BOOL on = TRUE;
    const DWORD off = 0;
    const bool listening = ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                                        reinterpret_cast<const char*>(&on), sizeof on) == 0 &&
                           (address.protocol() != QAbstractSocket::AnyIPProtocol ||
                            ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY,
                                         reinterpret_cast<const char*>(&off), sizeof off) == 0) &&
                           ::bind(socket, reinterpret_cast<const sockaddr*>(&local), length) == 0 &&
                           ::listen(socket, backlog) == 0;
    return listening ? made : closeFailed(socket);
}

// An accepted socket takes over the listening socket's inheritance and event selection, not
// its blocking mode for certain: both are set here.
std::optional<Accepted> accept(Socket listener) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    const SOCKET socket = ::accept(SOCKET(listener), reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket == INVALID_SOCKET)
        return std::nullopt;
    // WSAGetLastError() tells the failure of either.
    if (!SetHandleInformation(HANDLE(socket), HANDLE_FLAG_INHERIT, 0) || !setNonBlocking(socket)) {
        closeFailed(socket);
        return std::nullopt;
    }
    return Accepted{Socket(socket), QHostAddress(reinterpret_cast<const sockaddr*>(&peer))};
}

Socket openTcp() {
    return newSocket(AF_INET);
}

bool bindIPv4(Socket socket, quint32 address) {
    const sockaddr_in local = ipv4Address(address, 0);
    return ::bind(SOCKET(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// Winsock says WSAEWOULDBLOCK for a connect that goes on; it is told as POSIX does.
bool connectIPv4(Socket socket, quint32 address, quint16 port) {
    const sockaddr_in peer = ipv4Address(address, port);
    if (::connect(SOCKET(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return true;
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        WSASetLastError(WSAEINPROGRESS);
    return false;
}

int connectError(Socket socket) {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(SOCKET(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                     &length) != 0)
        return WSAGetLastError();
    return error;
}

bool waitWritable(Socket socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, true, timeout);
}

bool waitReadable(Socket socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, false, timeout);
}

// Winsock refuses to send on a socket still connecting (WSAENOTCONN), where POSIX says "would
// block"; the connect's failure, when it has failed, is told instead.
qint64 send(Socket socket, const char* bytes, qint64 size) {
    const int sent = ::send(SOCKET(socket), bytes, int(qMin<qint64>(size, INT_MAX)), 0);
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAENOTCONN) {
        const int failure = connectError(socket);
        WSASetLastError(failure != 0 ? failure : WSAEWOULDBLOCK);
    }
    return sent;
}

qint64 receive(Socket socket, char* bytes, qint64 size) {
    return ::recv(SOCKET(socket), bytes, int(qMin<qint64>(size, INT_MAX)), 0);
}

void shutdown(Socket socket, Direction direction) {
    ::shutdown(SOCKET(socket), direction == Direction::Sending ? SD_SEND : SD_BOTH);
}

void close(Socket socket) {
    closesocket(SOCKET(socket));
}

quint16 localPort(Socket socket) {
    sockaddr_storage bound{};
    int length = sizeof bound;
    if (::getsockname(SOCKET(socket), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return portOf(bound);
}

std::optional<quint32> parseIPv4(const char* text) {
    startWinsock();
    in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

// The wide calls, so that a name in Cyrillic is asked and told as Windows-1251, the wire's
// text, whatever the system's ANSI code page.
std::optional<quint32> lookupIPv4(const char* name) {
    startWinsock();
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* answers = nullptr;
    const std::wstring wide = textFrom1251(QByteArray(name)).toStdWString();
    if (GetAddrInfoW(wide.c_str(), nullptr, &hints, &answers) != 0 || answers == nullptr)
        return std::nullopt;
    const quint32 first = ipv4Of(answers->ai_addr);
    FreeAddrInfoW(answers);
    return first;
}

QByteArray reverseLookupIPv4(quint32 address) {
    startWinsock();
    const sockaddr_in peer = ipv4Address(address, 0);
    wchar_t name[NI_MAXHOST];
    if (GetNameInfoW(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, name, NI_MAXHOST,
                     nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return textTo1251(QString::fromWCharArray(name));
}

} // namespace parvane::socketapi
