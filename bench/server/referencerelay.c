/*
 * A small store-and-forward relay on a single thread around epoll. accept_all() makes a request
 * for each connection, read_more() collects its bytes until the sender closes, and deliver() finds
 * the recipient's host in the second line, looks it up and connects. writable() and write_more()
 * then pass the same bytes on unchanged, and finish() releases the request. The epoll data pointer
 * tells events apart: NULL is the listener, the relay itself the wake-up, and other values are
 * requests. While the thread runs, it alone touches the requests and lists, so there are no locks;
 * reference_relay_stop() joins it before clearing up.
 */
#define _GNU_SOURCE
#include "bench/server/referencerelay.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* READING must stay first: calloc() in accept_all() leaves the phase at 0. */
enum phase { READING, CONNECTING, WRITING };

struct list {
    struct list *prev, *next;
};

/* Lives from accept_all() to finish(), which frees it. It has one descriptor at a time, first the
   sender's connection and then the recipient's. */
struct request {
    struct list all;      /* every request, for the end */
    struct list deadline; /* while connecting or writing, in the order the deadlines were set */
    int fd;
    enum phase phase;
    int watched_out; /* registered for writability */
    char* bytes;
    /* Bytes from `sent` up to `length` are still to be written; `capacity` is the allocated size. */
    size_t length, capacity, sent;
    uint64_t deadline_ms;
};

struct reference_relay {
    uint16_t port, client_port;
    unsigned timeout_ms;
    reference_relay_lookup lookup;
    /* Handed to `lookup` on the relay's thread, so it must stay valid until reference_relay_stop()
       returns. */
    void* context;
    int listener, epoll, wake;
    struct list all, deadlines;
    pthread_t thread;
};

/* Steps back from a link inside a request to the request itself; `member` must name the list that
   the link belongs to. */
#define REQUEST_OF(link, member) ((struct request*)((char*)(link)-offsetof(struct request, member)))

/* The list is circular, with its head as a link: an empty head points to itself, and so does a
   link that is in no list. */
static void list_init(struct list* head) {
    head->prev = head->next = head;
}

static void list_append(struct list* head, struct list* link) {
    link->prev = head->prev;
    link->next = head;
    head->prev->next = link;
    head->prev = link;
}

static void list_remove(struct list* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    /* Leaves the link pointing to itself, so removing it again does nothing. set_deadline() and
       finish() rely on this for requests that have no deadline yet. */
    link->prev = link->next = link;
}

static uint64_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

/* The caller must not touch the request afterwards. This works in each phase: the deadline link
   may be unlinked, the descriptor -1 and the bytes NULL. */
static void finish(struct request* request) {
    list_remove(&request->all);
    list_remove(&request->deadline);
    if (request->fd >= 0)
        close(request->fd); /* also leaves the epoll set */
    free(request->bytes);
    free(request);
}

/* The timeout is the same for each request, so appending at the tail keeps the list sorted by
   time, and wait_time() and expire() need only look at its head. */
static void set_deadline(struct reference_relay* relay, struct request* request) {
    request->deadline_ms = now_ms() + relay->timeout_ms;
    list_remove(&request->deadline);
    list_append(&relay->deadlines, &request->deadline);
}

static void write_more(struct reference_relay* relay, struct request* request) {
    while (request->sent < request->length) {
        /* MSG_NOSIGNAL turns a write to a recipient that has closed into an error here, instead of
           a SIGPIPE that would end the process. */
        const ssize_t n = send(request->fd, request->bytes + request->sent,
                               request->length - request->sent, MSG_NOSIGNAL);
        if (n > 0) {
            request->sent += (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            /* Only a connect() that succeeded at once gets here unregistered. A request already
               watched keeps the deadline set when its connection was made, so the time limit
               covers the whole write, not each piece. */
            if (!request->watched_out) {
                struct epoll_event event = {.events = EPOLLOUT, .data.ptr = request};
                epoll_ctl(relay->epoll, EPOLL_CTL_ADD, request->fd, &event);
                request->watched_out = 1;
                set_deadline(relay, request);
            }
            return;
        } else {
            break;
        }
    }
    /* Reached both when the last byte is sent and when sending fails; either way the request is
       over. */
    finish(request);
}

/* The host of an entry "nickname (host)": from after " (" to the last character. */
static int entry_host(const char* entry, size_t length, const char** host, size_t* host_length) {
    /* For "User1 (ws1.office.local)", 24 characters with " (" at 5, the host starts at 7 and has
       24 - 1 - 7 = 16. An empty host is refused: "A ()" has length 4 and " (" at 1, and 1 + 3 >=
       4. */
    const char* open = memmem(entry, length, " (", 2);
    if (!open || (size_t)(open - entry) + 3 >= length)
        return 0;
    *host = open + 2;
    *host_length = (size_t)(entry + length - 1 - *host);
    return 1;
}

static void deliver(struct reference_relay* relay, struct request* request) {
    /* Closing takes the sender's descriptor out of the epoll set. The -1 keeps finish() from
       closing that number again on the paths that give up before there is a new socket. */
    close(request->fd);
    request->fd = -1;
    const char* end = request->bytes + request->length;
    const char* first = memmem(request->bytes, request->length, "\r\n", 2);
    const char* second = first ? memmem(first + 2, (size_t)(end - first - 2), "\r\n", 2) : NULL;
    const char* host;
    size_t host_length;
    if (!second || !entry_host(first + 2, (size_t)(second - first - 2), &host, &host_length)) {
        finish(request);
        return;
    }
    /* Runs on the relay's only thread, so a slow lookup holds up the other requests. The address
       is in host byte order, and 0 means there is none. */
    const uint32_t address = relay->lookup(host, host_length, relay->context);
    if (address == 0) {
        finish(request);
        return;
    }
    request->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct sockaddr_in peer = {.sin_family = AF_INET,
                               .sin_port = htons(relay->client_port),
                               .sin_addr.s_addr = htonl(address)};
    if (request->fd < 0) {
        finish(request);
    } else if (connect(request->fd, (struct sockaddr*)&peer, sizeof peer) == 0) {
        /* Connected at once, so writing starts without epoll; write_more() registers the socket if
           it fills up. */
        request->phase = WRITING;
        write_more(relay, request);
    } else if (errno == EINPROGRESS) {
        request->phase = CONNECTING;
        struct epoll_event event = {.events = EPOLLOUT, .data.ptr = request};
        epoll_ctl(relay->epoll, EPOLL_CTL_ADD, request->fd, &event);
        request->watched_out = 1;
        set_deadline(relay, request);
    } else {
        finish(request);
    }
}

static void read_more(struct reference_relay* relay, struct request* request) {
    for (;;) {
        if (request->length == request->capacity) {
            /* Starts at 4096 and doubles, so 10,000 bytes take 4096, 8192 and then 16384. If
               realloc() fails the old block is still held, and finish() frees it. */
            const size_t capacity = request->capacity ? 2 * request->capacity : 4096;
            char* grown = realloc(request->bytes, capacity);
            if (!grown) {
                finish(request);
                return;
            }
            request->bytes = grown;
            request->capacity = capacity;
        }
        const ssize_t n = recv(request->fd, request->bytes + request->length,
                               request->capacity - request->length, 0);
        if (n > 0) {
            request->length += (size_t)n;
        } else if (n == 0) {
            /* The sender's close marks the end of the message. deliver() may free the request, so
               the loop must not go on. */
            deliver(relay, request);
            return;
        } else if (errno != EINTR) {
            /* EAGAIN only means that nothing more has arrived yet; the request waits for its next
               event. */
            if (errno != EAGAIN)
                finish(request);
            return;
        }
    }
}

static void writable(struct reference_relay* relay, struct request* request) {
    if (request->phase == CONNECTING) {
        /* Writability only says that the attempt to connect is over; SO_ERROR tells whether it
           succeeded. */
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(request->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            finish(request);
            return;
        }
        request->phase = WRITING;
        /* Writing gets a full timeout of its own, and the request moves to the tail of the
           deadlines. */
        set_deadline(relay, request);
    }
    write_more(relay, request);
}

static void accept_all(struct reference_relay* relay) {
    for (;;) {
        const int fd = accept4(relay->listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        /* Zeroed memory is the starting state that read_more() expects: no bytes, capacity 0,
           phase READING. */
        struct request* request = calloc(1, sizeof *request);
        if (!request) {
            close(fd);
            continue;
        }
        request->fd = fd;
        list_init(&request->deadline);
        list_append(&relay->all, &request->all);
        struct epoll_event event = {.events = EPOLLIN, .data.ptr = request};
        epoll_ctl(relay->epoll, EPOLL_CTL_ADD, fd, &event);
    }
}

static int wait_time(struct reference_relay* relay) {
    /* With no deadline pending, epoll_wait() may sleep until the next event, which -1 asks for. */
    if (relay->deadlines.next == &relay->deadlines)
        return -1;
    const uint64_t at = REQUEST_OF(relay->deadlines.next, deadline)->deadline_ms;
    const uint64_t now = now_ms();
    return at <= now ? 0 : (int)(at - now);
}

static void expire(struct reference_relay* relay) {
    const uint64_t now = now_ms();
    while (relay->deadlines.next != &relay->deadlines) {
        struct request* oldest = REQUEST_OF(relay->deadlines.next, deadline);
        if (oldest->deadline_ms > now)
            return;
        finish(oldest);
    }
}

static void* run(void* argument) {
    struct reference_relay* relay = argument;
    pthread_setname_np(pthread_self(), REFERENCE_RELAY_THREAD);
    struct epoll_event events[256];
    for (;;) {
        const int n = epoll_wait(relay->epoll, events, 256, wait_time(relay));
        /* An interrupted epoll_wait() returns -1, which skips this loop. */
        for (int i = 0; i < n; ++i) {
            void* what = events[i].data.ptr;
            if (what == relay)
                return NULL;
            if (!what) {
                accept_all(relay);
                continue;
            }
            struct request* request = what;
            if (request->phase == READING)
                read_more(relay, request);
            else
                writable(relay, request);
        }
        /* Comes after the whole batch, since a request freed earlier could still have an event
           waiting in `events`. */
        expire(relay);
    }
}

struct reference_relay* reference_relay_start(uint16_t client_port, unsigned timeout_ms,
                                              reference_relay_lookup lookup, void* context) {
    struct reference_relay* relay = calloc(1, sizeof *relay);
    if (!relay)
        return NULL;
    relay->client_port = client_port;
    relay->timeout_ms = timeout_ms;
    relay->lookup = lookup;
    relay->context = context;
    list_init(&relay->all);
    list_init(&relay->deadlines);
    relay->listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    relay->epoll = epoll_create1(EPOLL_CLOEXEC);
    relay->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    /* The port is left 0, so the system picks a free one and getsockname() reads it back for
       reference_relay_port(). */
    struct sockaddr_in local = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t length = sizeof local;
    struct epoll_event accepting = {.events = EPOLLIN, .data.ptr = NULL};
    struct epoll_event waking = {.events = EPOLLIN, .data.ptr = relay};
    /* The thread is started by the last condition, so on failure none is running and the relay can
       be freed. close() on a descriptor that was not opened, -1, just fails. */
    if (relay->listener < 0 || relay->epoll < 0 || relay->wake < 0 ||
        bind(relay->listener, (struct sockaddr*)&local, sizeof local) != 0 ||
        listen(relay->listener, 2048) != 0 ||
        getsockname(relay->listener, (struct sockaddr*)&local, &length) != 0 ||
        epoll_ctl(relay->epoll, EPOLL_CTL_ADD, relay->listener, &accepting) != 0 ||
        epoll_ctl(relay->epoll, EPOLL_CTL_ADD, relay->wake, &waking) != 0 ||
        pthread_create(&relay->thread, NULL, run, relay) != 0) {
        close(relay->listener);
        close(relay->epoll);
        close(relay->wake);
        free(relay);
        return NULL;
    }
    relay->port = ntohs(local.sin_port);
    return relay;
}

uint16_t reference_relay_port(const struct reference_relay* relay) {
    return relay->port;
}

void reference_relay_stop(struct reference_relay* relay) {
    const uint64_t one = 1;
    /* Makes the eventfd readable, which run() takes as its signal to return. */
    if (write(relay->wake, &one, sizeof one) != sizeof one)
        return; /* cannot happen on an eventfd; the thread would not end */
    pthread_join(relay->thread, NULL);
    /* Requests still under way are dropped, not delivered. finish() unlinks the first one each
       time, so the loop ends with the list empty. */
    while (relay->all.next != &relay->all)
        finish(REQUEST_OF(relay->all.next, all));
    close(relay->listener);
    close(relay->epoll);
    close(relay->wake);
    free(relay);
}
