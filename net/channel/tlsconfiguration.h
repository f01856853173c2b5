#pragma once
// TLS 1.3 only, for both ends of the channel. The client checks the relay's certificate itself,
// by its fingerprint (trust on first use or the administrator's pin), so Qt's verification
// against certificate authorities is off: the relay's certificate signs itself.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace parvane::channel {

QSslConfiguration relayTlsConfiguration(const QSslKey& key, const QSslCertificate& certificate);
QSslConfiguration clientTlsConfiguration();

} // namespace parvane::channel
