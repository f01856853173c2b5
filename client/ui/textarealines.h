#pragma once
// The lines of a text area as its user sees them: with word wrap on, a long line that the area
// wraps counts as several lines, broken where the area breaks it.

#include <QStringList>

class QPlainTextEdit;

namespace parvane::ui {

// Each displayed line, taken from the layout of each text block. A single empty line at the
// very end is not counted: an empty area has no lines, one line break gives one empty line.
QStringList displayedLines(const QPlainTextEdit& area);

// Replaces the text so that each given line stands on a line of its own (an empty last line
// included).
void fillLines(QPlainTextEdit& area, const QStringList& lines);

} // namespace parvane::ui
