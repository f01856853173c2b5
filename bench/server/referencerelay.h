#pragma once
/* The yardstick: a minimal relay in C, one thread on one epoll loop. It accepts, reads each
 * connection to its end, connects without blocking to the host of line 2, writes what it read
 * and closes. No registry, no sender entry, no notices, no limits; a connect or write that takes
 * longer than the time-out is dropped. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define REFERENCE_RELAY_THREAD "reference"

/* The IPv4 address (host byte order) of the host, 0 when it has none. */
typedef uint32_t (*reference_relay_lookup)(const char* host, size_t length, void* context);

struct reference_relay;

/* Listens on 127.0.0.1 at a free port and starts the thread; NULL when it cannot. */
struct reference_relay* reference_relay_start(uint16_t client_port, unsigned timeout_ms,
                                              reference_relay_lookup lookup, void* context);
uint16_t reference_relay_port(const struct reference_relay* relay);
/* Ends the thread, closes everything and frees the relay. */
void reference_relay_stop(struct reference_relay* relay);

#ifdef __cplusplus
}
#endif
