#pragma once
// The socket calls of the listener, the deliveries and the transport, on POSIX sockets or on
// Winsock: one file for each system (socketapi_posix.cpp, socketapi_windows.cpp). Thin calls on
// the system's own sockets, without objects around them, so that a connection costs the same
// few system calls as written by hand. Every socket made here is non-blocking and is not
// inherited by programs this one starts.
//
// A call that fails returns NoSocket, -1 or false and leaves the system's code for lastError(),
// as errno does; errorKind() sorts the codes into what the callers act on.

#include <QByteArrayView>
#include <QHostAddress>
#include <QtGlobal>
#include <chrono>
#include <optional>

namespace parvane::socketapi {

// A descriptor on POSIX, a SOCKET on Windows: what QSocketNotifier takes.
using Socket = qintptr;
inline constexpr Socket NoSocket = -1;

// The code of this thread's last failed call: errno, or WSAGetLastError() on Windows.
int lastError();

enum class ErrorKind {
    WouldBlock,  // nothing to read, no room to write or no connection waiting, for now
    InProgress,  // a non-blocking connect goes on; the socket turns writable when it settles
    Interrupted, // a signal came during the call: call again
    Aborted,     // a waiting connection ended, or carries a network error: the next may be fine
    Refused,     // nobody listens at the address
    Other,       // among them no descriptor, buffer or memory left (EMFILE, ENOBUFS...)
};
ErrorKind errorKind(int error);
// The system's description of the code, in English on POSIX; UTF-8, and kept for the program's
// lifetime, so it may be stored as a static text.
const char* errorText(int error);

// A TCP socket of the address's family, bound to it and listening; an address that is
// AnyIPProtocol takes both families on one IPv6 socket. The port may be held by no other
// socket, but one in TIME_WAIT may be bound again.
Socket listenTcp(const QHostAddress& address, quint16 port, int backlog);
struct Accepted {
    Socket socket;
    QHostAddress peer;
};
// The next waiting connection of a listening socket, with its peer's address.
std::optional<Accepted> accept(Socket listener);

// An IPv4 TCP socket.
Socket openTcp();
// Binds the socket's own end to an IPv4 address, any port (a test's source address).
bool bindIPv4(Socket socket, quint32 address);
// Starts connecting to an IPv4 address: true when connected at once, else false with the error
// (InProgress while it goes on).
bool connectIPv4(Socket socket, quint32 address, quint16 port);
// How a connect that went on ended: 0 when connected, else the code of its failure.
int connectError(Socket socket);
// Whether the socket turned writable (or, connecting, settled) within the time; 0 only looks.
bool waitWritable(Socket socket, std::chrono::milliseconds timeout);
// Whether the socket has bytes or its end to read within the time; 0 only looks.
bool waitReadable(Socket socket, std::chrono::milliseconds timeout);

// What was sent or received, or -1. Sending to a peer that is gone raises no signal. On a
// socket still connecting, send() fails as WouldBlock, and with the connect's own failure once
// it has failed; so a first send tells all, without a look at the socket before.
qint64 send(Socket socket, const char* bytes, qint64 size);
// 0 at the end of the data.
qint64 receive(Socket socket, char* bytes, qint64 size);

// Blocking calls for a thread that may wait, on the ones above (socketapi.cpp).
// Connects within the time.
bool connectWithin(Socket socket, quint32 address, quint16 port, std::chrono::milliseconds timeout);
// Sends all the bytes; false when the peer took nothing for the time, or the connection failed.
bool sendWithin(Socket socket, QByteArrayView bytes, std::chrono::milliseconds timeout);

enum class Direction { Sending, Both };
void shutdown(Socket socket, Direction direction);
void close(Socket socket);

// The port the socket's own end is bound to; 0 when unknown.
quint16 localPort(Socket socket);

// The names of IPv4 addresses, as the system's resolver knows them. Names are the wire's bytes:
// on POSIX the system's own, on Windows Windows-1251, whatever its ANSI code page.
// A dotted decimal IPv4 address ("10.0.0.1"); none for any other text.
std::optional<quint32> parseIPv4(const char* text);
// The first IPv4 address that the system's resolver gives for the name.
std::optional<quint32> lookupIPv4(const char* name);
// The name that the system's reverse lookup gives for the address; empty when it has none.
QByteArray reverseLookupIPv4(quint32 address);

} // namespace parvane::socketapi
