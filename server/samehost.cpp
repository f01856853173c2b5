/*
 * Gives host names that differ only in Windows-1251 case one key.
 */
#include "server/samehost.h"

#include "server/textcase.h"

namespace parvane {

QByteArray hostKey(const QByteArray& host) {
    return foldCase1251(host);
}

} // namespace parvane
