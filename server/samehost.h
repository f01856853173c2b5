#pragma once
// Which requests and deliveries concern one computer. Host names that differ only in letter
// case name one computer: the name service ignores case, and the registry's Find takes such
// entries as equal, so requests whose effects could meet must be ordered as one host's. The
// per-host order of requests, the delivery queues and the memory of unreachable computers all
// use this key. (The one-entry-per-host rule is a rule over entry texts and keeps its exact
// comparison.)

#include <QByteArray>

namespace parvane {

// The host in small letters (every Windows-1251 letter).
QByteArray hostKey(const QByteArray& host);

} // namespace parvane
