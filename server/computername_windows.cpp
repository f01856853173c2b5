#include "server/computername.h"

#include "protocol/wiretext.h"

#include <QString>
#include <string>

#include <qt_windows.h>

namespace parvane {

// Windows matches a variable's name in any case itself, and keeps the value as UTF-16: it is
// turned into Windows-1251, as the wire carries it, whatever the system's code page.
QByteArray computerNameFromEnvironment() {
    const wchar_t* name = L"computername";
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return textTo1251(QString::fromStdWString(value));
}

} // namespace parvane
