#pragma once
// One conversation of the history as a UTF-8 text file: a heading, then every message, the
// oldest first, read from the store a page at a time. Every write is checked and the file is
// replaced atomically, so a failed export (a full disk, a history that cannot be read) leaves
// what was there before and no temporary.

#include <QByteArray>
#include <QString>
#include <optional>

namespace parvane {
class HistoryReader;
}

namespace parvane::ui {

// The whole conversation as the file holds it; none when the history could not be read whole.
std::optional<QString> conversationText(const HistoryReader& reader, const QByteArray& entry);
// Writes it to path; the error's text when it cannot.
std::optional<QString> exportConversation(const HistoryReader& reader, const QByteArray& entry,
                                          const QString& path);
// A file name for the conversation with this colleague: the nickname, without what a file
// name cannot hold.
QString exportFileName(const QByteArray& entry);

} // namespace parvane::ui
