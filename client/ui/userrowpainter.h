#pragma once
// How one row of the user list is painted: the whole entry in silver, then its name part over
// it in the name's colour. The text background is opaque behind the text only; the rest of
// the row keeps the list's background.

#include <QByteArrayList>
#include <QColor>
#include <QFont>

class QPainter;
class QPoint;
class QString;

namespace parvane::ui {

inline constexpr int UserRowHeight = 16;
inline constexpr QColor UserHostColour{0xC0, 0xC0, 0xC0};
inline constexpr QColor UserNameColour{0x00, 0x00, 0xFF};
inline constexpr QColor OtherDomainNameColour{0x80, 0x80, 0x80};
inline constexpr QColor SelectedNameColour{0xFF, 0xFF, 0xFF};

QFont userListFont(); // Arial, 13 px, regular

// The domain of the own entry's host; empty when no entry carries the nickname.
QByteArray ownDomain(const QByteArrayList& entries, const QByteArray& nickname);

// The entry's domain differs exactly from the own domain: its name is grey, and a screen
// reader says so.
bool isOtherDomain(const QByteArray& entry, const QByteArray& ownDomain);

// Blue, grey for another domain, white when selected.
QColor nameColour(const QByteArray& entry, const QByteArray& ownDomain, bool selected);

// Paints the entry with its text cells' top-left corner at topLeft; textBackground is the
// list's background, or the highlight colour for a selected row.
void paintUserRow(QPainter& painter, const QPoint& topLeft, const QString& entry,
                  const QByteArray& ownDomain, bool selected, const QColor& textBackground);

} // namespace parvane::ui
