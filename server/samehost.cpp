#include "server/samehost.h"

#include "protocol/entry.h"
#include "server/textcase.h"

namespace parvane {

QByteArray hostKey(const QByteArray& host) {
    return foldCase1251(host);
}

QByteArray hostKeyOfEntry(const QByteArray& entry) {
    return hostKey(entryHostToEnd(entry));
}

} // namespace parvane
