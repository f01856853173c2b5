#include "server/computername.h"

#include <QByteArrayAlgorithms>

#include <unistd.h>

namespace parvane {

QByteArray computerNameFromEnvironment() {
    // qgetenv() matches the name exactly; walk the environment to match it in any case. Asked
    // for every delivery, so nothing is copied but the answer.
    static constexpr char Name[] = "computername";
    constexpr uint Length = sizeof Name - 1;
    for (char** variable = environ; variable && *variable; ++variable) {
        if (qstrnicmp(*variable, Name, Length) == 0 && (*variable)[Length] == '=')
            return QByteArray(*variable + Length + 1);
    }
    return {};
}

} // namespace parvane
