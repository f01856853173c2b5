#pragma once
// A size of files for people: "512 B", "3.5 MiB", "120 MiB", in the largest binary unit it
// reaches, with one decimal below ten of it. The status line speaks English, the window Russian.

#include <QString>

namespace parvane::files {

enum class SizeUnits { English, Russian };

QString sizeText(quint64 bytes, SizeUnits units);

} // namespace parvane::files
