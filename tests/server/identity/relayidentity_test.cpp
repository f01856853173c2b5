#include "server/identity/relayidentity.h"

#include "net/channel/fingerprint.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::identity;

namespace {

class RelayIdentityTest : public testing::Test {
protected:
    QString file(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("state"));
};

TEST_F(RelayIdentityTest, MadeOnceOwnerOnlyAndKept) {
    const IdentityOutcome first = loadOrCreateIdentity(folder, QStringLiteral("relay.corp"));
    ASSERT_TRUE(first.identity) << first.error.toStdString();
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.identity->fingerprint.size(), 32);
    EXPECT_EQ(first.identity->certificate.subjectInfo(QSslCertificate::CommonName),
              QStringList{QStringLiteral("relay.corp")});
    EXPECT_GT(first.identity->certificate.expiryDate().date().year(), 9000);
    EXPECT_EQ(QFile::permissions(file("channel-key.pem")) & 0x0077, 0)
        << "no group or other permission on the key";

    const IdentityOutcome again = loadOrCreateIdentity(folder, QStringLiteral("other"));
    ASSERT_TRUE(again.identity);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.identity->fingerprint, first.identity->fingerprint);
    EXPECT_EQ(again.identity->key, first.identity->key);
}

TEST_F(RelayIdentityTest, EveryRelayGetsAKeyOfItsOwn) {
    QTemporaryDir other;
    EXPECT_NE(loadOrCreateIdentity(folder, {}).identity->fingerprint,
              loadOrCreateIdentity(other.path(), {}).identity->fingerprint);
}

TEST_F(RelayIdentityTest, NeverReplacesAHalfMissingOrDamagedPair) {
    ASSERT_TRUE(loadOrCreateIdentity(folder, {}).identity);
    ASSERT_TRUE(QFile::remove(file("channel-certificate.pem")));
    const IdentityOutcome missing = loadOrCreateIdentity(folder, {});
    EXPECT_FALSE(missing.identity);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("channel-certificate.pem is missing")));
    EXPECT_FALSE(QFile::exists(file("channel-certificate.pem")));

    QFile certificate(file("channel-certificate.pem"));
    ASSERT_TRUE(certificate.open(QIODevice::WriteOnly));
    certificate.write("-----BEGIN CERTIFICATE-----\nnonsense\n-----END CERTIFICATE-----\n");
    certificate.close();
    EXPECT_FALSE(loadOrCreateIdentity(folder, {}).identity);
}

TEST_F(RelayIdentityTest, RefusesAKeyOthersMayRead) {
    ASSERT_TRUE(loadOrCreateIdentity(folder, {}).identity);
    QFile::setPermissions(file("channel-key.pem"), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ReadOther);
    const IdentityOutcome outcome = loadOrCreateIdentity(folder, {});
    EXPECT_FALSE(outcome.identity);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("0600"))) << outcome.error.toStdString();
}

} // namespace
