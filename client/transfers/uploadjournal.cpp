#include "client/transfers/uploadjournal.h"

#include "client/transfers/transferslog.h"
#include "net/channel/messages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace parvane::transfers {

namespace {

constexpr qint64 LargestJournal = 16 << 20;

QJsonObject objectOf(const UnfinishedUpload& upload) {
    QJsonArray recipients;
    for (const QByteArray& entry : upload.recipients)
        recipients.append(QString::fromLatin1(entry.toBase64()));
    return {{QStringLiteral("id"), upload.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), upload.source.path},
            {QStringLiteral("name"), upload.source.name},
            {QStringLiteral("folder"), upload.source.folder},
            {QStringLiteral("size"), QString::number(upload.size)},
            {QStringLiteral("sha256"), QString::fromLatin1(upload.sha256.toHex())},
            {QStringLiteral("recipients"), recipients}};
}

std::optional<UnfinishedUpload> uploadOf(const QJsonObject& object) {
    UnfinishedUpload upload;
    upload.id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    upload.source = {object.value(QStringLiteral("path")).toString(),
                     object.value(QStringLiteral("name")).toString(),
                     object.value(QStringLiteral("folder")).toString()};
    bool sized = false;
    upload.size = object.value(QStringLiteral("size")).toString().toULongLong(&sized);
    upload.sha256 =
        QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    for (const QJsonValue entry : object.value(QStringLiteral("recipients")).toArray())
        upload.recipients.append(QByteArray::fromBase64(entry.toString().toLatin1()));
    if (upload.id.isNull() || upload.source.path.isEmpty() || upload.source.name.isEmpty() ||
        !sized || upload.sha256.size() != channel::Sha256Size || upload.recipients.isEmpty())
        return std::nullopt;
    return upload;
}

} // namespace

QByteArray encodeJournal(const QList<UnfinishedUpload>& uploads) {
    QJsonArray array;
    for (const UnfinishedUpload& upload : uploads)
        array.append(objectOf(upload));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<QList<UnfinishedUpload>> decodeJournal(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<UnfinishedUpload> uploads;
    for (const QJsonValue value : document.array()) {
        if (std::optional<UnfinishedUpload> upload = uploadOf(value.toObject()))
            uploads.append(*upload);
    }
    return uploads;
}

UploadJournal::UploadJournal(QString path)
    : m_path(std::move(path)) {}

QList<UnfinishedUpload> UploadJournal::load() const {
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QList<UnfinishedUpload>> uploads = decodeJournal(file.read(LargestJournal));
    if (uploads)
        return *uploads;
    qCWarning(lcTransfers) << "the journal of unfinished uploads" << m_path
                           << "cannot be read; those files are not sent on";
    return {};
}

bool UploadJournal::save(const QList<UnfinishedUpload>& uploads) {
    if (m_path.isEmpty() || uploads == m_saved)
        return true;
    if (uploads.isEmpty() && (!QFile::exists(m_path) || QFile::remove(m_path))) {
        m_saved = uploads;
        return true;
    }
    QSaveFile file(m_path);
    const QByteArray bytes = encodeJournal(uploads);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcTransfers) << "cannot write the journal of unfinished uploads" << m_path << ":"
                               << file.errorString();
        return false;
    }
    m_saved = uploads;
    return true;
}

} // namespace parvane::transfers
