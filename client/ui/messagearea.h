#pragma once
// The text area of both message dialogs: flat, bold blue Arial, word wrap, no scroll bars.

#include <QFont>
#include <QRect>

class QPlainTextEdit;
class QWidget;

namespace parvane::ui {

// Arial at a pixel size; fontconfig substitutes a metric-compatible face where Arial is absent.
QFont arialFont(int pixelSize, bool bold = false);

QPlainTextEdit* makeMessageArea(QWidget* parent, const QRect& geometry, bool readOnly);

} // namespace parvane::ui
