#pragma once
// The client's settings: "main"/UserName, "main"/ServerName, "misc"/Minimized in a
// Windows-1251 INI file, read with the profile functions' rules; saving keeps every other
// section, key and comment and replaces the file atomically.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

namespace parvane {

struct ClientSettings {
    QByteArray userName;
    QByteArray serverName;
    bool minimized = false;
    // "history"/"KeepDays": messages older than this many days leave the history at start;
    // 0 (or no number) keeps everything. Read only; the client never writes it.
    int historyKeepDays = 0;
};

// Longest value taken from the file, as through a 2048-character buffer.
inline constexpr qsizetype MaxSettingLength = 2047;

// A settings file's text in Windows-1251. A file that is valid UTF-8 with bytes beyond ASCII,
// or that begins with UTF-8's byte-order mark, is UTF-8 (as an administrator's editor writes
// it; Cyrillic in Windows-1251 is practically never valid UTF-8): it is converted, and what the
// code page lacks becomes "?". Any other file is Windows-1251 already.
QByteArray settingsTextInCodePage(const QByteArray& file);

// Integer reading of a profile value: text longer than two characters beginning "0x"/"0X" is
// hexadecimal, other text decimal; no number gives false, a nonzero number true.
bool profileFlag(const QByteArray& value);

// The first command-line argument replaces the server; then empty values get the defaults.
void applyCommandLine(ClientSettings& settings, const QByteArrayList& arguments);

class SettingsStore {
public:
    explicit SettingsStore(QString path);

    // Missing keys (or a missing or unreadable file) give DefaultUserName, DefaultServerName,
    // false. Empty values are returned as read; applyCommandLine fills them.
    ClientSettings read() const;
    // Writes the three keys in the order UserName, ServerName, Minimized ("1"/"0"); false
    // when the file cannot be written (then it is left as it was).
    bool save(const ClientSettings& settings);

    // One value as read (quotes dropped, at most MaxSettingLength), for the keys that belong to
    // other parts of the program; none when the key or the file is missing.
    std::optional<QByteArray> value(const char* section, const char* key) const;
    // Writes one value, keeping everything else; false when the file cannot be written.
    bool saveValue(const char* section, const char* key, const QByteArray& value);

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

// Where the settings and unread files lie (clientPlaces finds them).
struct ClientFiles {
    QString settings; // ".ini"
    QString unread;   // ".unr"
    QString history;  // the history database; none: no history is kept
};

} // namespace parvane
