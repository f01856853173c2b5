#include "tests/support/everyonereads.h"

#include <QFile>
#include <QFileInfo>

namespace parvane::test {

bool letEveryoneRead(const QString& path) {
    QFile::Permissions all = QFile::ReadGroup | QFile::ReadOther;
    if (QFileInfo(path).isDir())
        all |= QFile::ExeGroup | QFile::ExeOther;
    return QFile::setPermissions(path, QFile::permissions(path) | all);
}

} // namespace parvane::test
