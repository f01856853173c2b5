#pragma once
// Flushes an open file's data to the disk itself (Qt offers this only inside QSaveFile).

#include <QFileDevice>

namespace parvane {

bool syncToDisk(QFileDevice& file);

} // namespace parvane
