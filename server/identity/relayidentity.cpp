#include "server/identity/relayidentity.h"

#include "net/channel/fingerprint.h"
#include "platform/filesync/filesync.h"
#include "platform/privatefile/privatefile.h"
#include "server/identity/selfsigned.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace parvane::identity {

namespace {

constexpr char KeyFile[] = "channel-key.pem";
constexpr char CertificateFile[] = "channel-certificate.pem";

// Written whole or not at all.
bool writeFile(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther) &&
           file.write(contents) == contents.size() && file.commit();
}

// Whole or not at all too, and private from the start: a temporary made for the owner alone,
// written, on the disk, then renamed. A list given to a file once it is there does not hold
// under Wine in a folder that lets every user read, as ProgramData does.
bool writePrivateFile(const QString& path, const QByteArray& contents) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part); // left by a first start that stopped halfway
    QFile file(part);
    const bool written = makePrivateFile(part).ok() && file.open(QIODevice::WriteOnly) &&
                         file.write(contents) == contents.size() && syncToDisk(file);
    file.close();
    if (written && QFile::rename(part, path))
        return true;
    QFile::remove(part);
    return false;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}

IdentityOutcome failure(const QString& text) {
    return {std::nullopt, false, text};
}

} // namespace

IdentityOutcome loadOrCreateIdentity(const QString& folder, const QString& commonName) {
    const QDir dir(folder);
    const QString keyPath = dir.filePath(QLatin1String(KeyFile));
    const QString certificatePath = dir.filePath(QLatin1String(CertificateFile));
    const bool hasKey = QFile::exists(keyPath);
    const bool hasCertificate = QFile::exists(certificatePath);
    bool created = false;
    if (!hasKey && !hasCertificate) {
        const std::optional<SelfSigned> made =
            makeSelfSigned(commonName.isEmpty() ? QStringLiteral("Parvane relay") : commonName);
        if (!made)
            return failure(QStringLiteral("could not make a key for the channel"));
        if (!QDir().mkpath(folder) || !writePrivateFile(keyPath, made->keyPem) ||
            !writeFile(certificatePath, made->certificatePem))
            return failure(QStringLiteral("could not write the channel's key to %1").arg(folder));
        created = true;
    } else if (!hasKey || !hasCertificate) {
        return failure(
            QStringLiteral("%1 is missing; restore it, or remove %2 to make a new key "
                           "(every client will then see a changed fingerprint)")
                .arg(hasKey ? certificatePath : keyPath, hasKey ? keyPath : certificatePath));
    }
    RelayIdentity identity{QSslKey(readFile(keyPath), selfSignedKeyAlgorithm()),
                           QSslCertificate(readFile(certificatePath)),
                           {}};
    if (identity.key.isNull() || identity.certificate.isNull())
        return failure(
            QStringLiteral("the channel's key or certificate in %1 cannot be read").arg(folder));
    if (!isPrivate(keyPath))
        return failure(
            QStringLiteral("%1 may be read by others; allow its owner only (0600)").arg(keyPath));
    identity.fingerprint = channel::fingerprintOf(identity.certificate);
    return {std::move(identity), created, {}};
}

} // namespace parvane::identity
