#include "server/spool/transferrecord.h"

#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

using namespace parvane::spool;

namespace {

TransferRecord sample() {
    return {QUuid::createUuid(),
            "\xC0\xED\xED\xE0 (pc1)",
            "pc1",
            {{"Boris (pc2)", SpoolRecipient::State::Waiting},
             {"Vera (pc3)", SpoolRecipient::State::Declined}},
            QStringLiteral("отчёт.pdf"),
            QStringLiteral("папка/2025"),
            5000000000,
            QByteArray(32, '\x11'),
            QDateTime(QDate(2025, 3, 3), QTime(9, 0, 1, 250), Qt::UTC),
            true};
}

TEST(TransferRecord, ReadsBackWhatItWrote) {
    const TransferRecord record = sample();
    EXPECT_EQ(decodeRecord(encodeRecord(record)), record);
}

TEST(TransferRecord, RefusesWhatIsNoManifest) {
    EXPECT_FALSE(decodeRecord({}));
    EXPECT_FALSE(decodeRecord("\xff\x00"));
    const QByteArray whole = encodeRecord(sample());
    EXPECT_FALSE(decodeRecord(whole.first(whole.size() - 3)));
    QCborMap huge = QCborValue::fromCbor(whole).toMap();
    huge.insert(7, QCborValue::fromCbor(QByteArray::fromHex("1bffffffffffffffff")));
    EXPECT_FALSE(decodeRecord(huge.toCborValue().toCbor())) << "a size beyond 63 bits";
    // Each field that a transfer cannot do without, taken out in turn.
    for (const qint64 key : {1, 4, 5, 7, 8, 9}) {
        QCborMap map = QCborValue::fromCbor(whole).toMap();
        map.remove(key);
        EXPECT_FALSE(decodeRecord(map.toCborValue().toCbor())) << "without field " << key;
    }
}

} // namespace
