#pragma once
// The files this computer is sending that the relay has not stored yet, kept on disk so that
// they go on after the program starts again: the relay keeps what it received of each under its
// id and would otherwise hold it, against this computer's quota, until its keep time is up.
// Replaced atomically after each change; a journal that cannot be read is logged and set aside,
// never fatal.

#include "client/transfers/sourcefiles.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane::transfers {

struct UnfinishedUpload {
    QUuid id;
    SourceFile source;
    QByteArrayList recipients;
    quint64 size = 0;
    QByteArray sha256;
    bool operator==(const UnfinishedUpload&) const = default;
};

QByteArray encodeJournal(const QList<UnfinishedUpload>& uploads);
// None when the text is no journal; entries that are damaged are left out.
std::optional<QList<UnfinishedUpload>> decodeJournal(const QByteArray& bytes);

class UploadJournal {
public:
    // An empty path keeps nothing.
    explicit UploadJournal(QString path);

    QList<UnfinishedUpload> load() const;
    bool save(const QList<UnfinishedUpload>& uploads);

private:
    QString m_path;
    QList<UnfinishedUpload> m_saved; // as last written
};

} // namespace parvane::transfers
