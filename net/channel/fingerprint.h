#pragma once
// The relay's fingerprint: the SHA-256 of its certificate, which it makes once with its key and
// keeps with it, so the fingerprint names the key. Compared as bytes; the text form "AB:CD:…" is
// what the relay prints and logs and what the client's settings and banners hold.

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

namespace parvane::channel {

QByteArray fingerprintOf(const QSslCertificate& certificate);

QString formatFingerprint(const QByteArray& fingerprint);
// The 32 bytes from hexadecimal text, with or without colons or blanks, in either case; empty
// when the text is no SHA-256.
QByteArray parseFingerprint(const QString& text);

} // namespace parvane::channel
