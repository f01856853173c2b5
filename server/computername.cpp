#include "server/computername.h"

#include "server/textcase.h"

#include <unistd.h>

namespace parvane {

QByteArray computerNameFromEnvironment() {
    // qgetenv() matches the name exactly; walk the environment to match it in any case.
    static const QByteArray Name("computername");
    for (char** variable = environ; variable && *variable; ++variable) {
        const QByteArray assignment(*variable);
        const qsizetype equals = assignment.indexOf('=');
        if (equals >= 0 && equalIgnoringAsciiCase(assignment.left(equals), Name))
            return assignment.mid(equals + 1);
    }
    return {};
}

} // namespace parvane
