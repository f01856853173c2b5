/*
 * Loads the channel's key and certificate from a folder, making the pair first when neither file
 * is there. New files are read back from disk, so they pass the same checks as old ones. Each
 * failure comes back as text in the outcome, with no identity, and an existing file is never
 * overwritten.
 */
#include "server/identity/relayidentity.h"

#include "net/channel/fingerprint.h"
#include "server/identity/selfsigned.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace parvane::identity {

namespace {

constexpr char KeyFile[] = "channel-key.pem";
constexpr char CertificateFile[] = "channel-certificate.pem";
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Written whole or not at all; the key's permissions are set before a byte of it is written.
bool writeFile(const QString& path, const QByteArray& contents, QFileDevice::Permissions mode) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(mode) &&
           file.write(contents) == contents.size() && file.commit();
}

// Reads at most 1 MiB. A file that cannot be opened gives empty bytes, which make a null key or
// certificate and are reported by the caller.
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
    // Only when both files are absent is a pair made. With one of them left, a new pair would
    // replace what may still be restored.
    if (!hasKey && !hasCertificate) {
        const std::optional<SelfSigned> made =
            makeSelfSigned(commonName.isEmpty() ? QStringLiteral("Parvane relay") : commonName);
        if (!made)
            return failure(QStringLiteral("could not make a key for the channel"));
        // The folder must exist before either file can be written, and the key goes first. If the
        // certificate then fails, the key stays alone and the next start reports the missing half.
        if (!QDir().mkpath(folder) || !writeFile(keyPath, made->keyPem, OwnerOnly) ||
            !writeFile(certificatePath, made->certificatePem,
                       OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            return failure(QStringLiteral("could not write the channel's key to %1").arg(folder));
        created = true;
    } else if (!hasKey || !hasCertificate) {
        // The first name is the missing file, the second the one still there: with only the key
        // present, the certificate is named as missing.
        return failure(
            QStringLiteral("%1 is missing; restore it, or remove %2 to make a new key "
                           "(every client will then see a changed fingerprint)")
                .arg(hasKey ? certificatePath : keyPath, hasKey ? keyPath : certificatePath));
    }
    RelayIdentity identity{
        QSslKey(readFile(keyPath), QSsl::Ec), QSslCertificate(readFile(certificatePath)), {}};
    if (identity.key.isNull() || identity.certificate.isNull())
        return failure(
            QStringLiteral("the channel's key or certificate in %1 cannot be read").arg(folder));
    // Qt reports the current user's rights apart from the owner's, so both sets are masked out
    // before the test. Mode 0600 leaves nothing; 0640 leaves the group's read bit and is refused.
    if ((QFile::permissions(keyPath) & ~OwnerOnly &
         ~(QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        return failure(
            QStringLiteral("%1 may be read by others; allow its owner only (0600)").arg(keyPath));
    // Taken before the identity is moved into the outcome below.
    identity.fingerprint = channel::fingerprintOf(identity.certificate);
    return {std::move(identity), created, {}};
}

} // namespace parvane::identity
