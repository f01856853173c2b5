// The system's piece of the relay's identity, on either system: what it makes, Qt reads back.
#include "server/identity/selfsigned.h"

#include <QSslCertificate>
#include <QSslKey>
#include <gtest/gtest.h>

namespace parvane::identity {
namespace {

TEST(SelfSigned, AKeyAndItsCertificateThatQtReadsNamedAsAskedUntil9999) {
    const QString name = QStringLiteral("Реле бухгалтерии");
    const std::optional<SelfSigned> made = makeSelfSigned(name);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->keyPem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    const QSslKey key(made->keyPem, QSsl::Ec);
    const QSslCertificate certificate(made->certificatePem);
    ASSERT_FALSE(key.isNull());
    ASSERT_FALSE(certificate.isNull());
    EXPECT_EQ(key.type(), QSsl::PrivateKey);
    EXPECT_EQ(key.length(), 256);
    EXPECT_EQ(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{name});
    EXPECT_EQ(certificate.issuerInfo(QSslCertificate::CommonName), QStringList{name});
    EXPECT_TRUE(certificate.isSelfSigned());
    EXPECT_EQ(certificate.expiryDate().date(), QDate(9999, 12, 31));
    EXPECT_LT(certificate.effectiveDate(), QDateTime::currentDateTimeUtc());
    // The public point (65 bytes) ends both the certificate's key and the private key's DER.
    EXPECT_EQ(certificate.publicKey().toDer().right(65), key.toDer().right(65));

    const std::optional<SelfSigned> other = makeSelfSigned(name);
    ASSERT_TRUE(other);
    EXPECT_NE(other->keyPem, made->keyPem);
    EXPECT_NE(QSslCertificate(other->certificatePem).serialNumber(), certificate.serialNumber());
}

} // namespace
} // namespace parvane::identity
