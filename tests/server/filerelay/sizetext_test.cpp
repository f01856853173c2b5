#include "server/filerelay/sizetext.h"

#include <gtest/gtest.h>

namespace parvane::files {
namespace {

TEST(SizeText, TheLargestUnitReachedWithOneDecimalBelowTen) {
    const struct {
        quint64 bytes;
        const char* english;
        const char* russian;
    } cases[] = {
        {0, "0 B", "0 Б"},
        {1023, "1023 B", "1023 Б"},
        {1024, "1.0 KiB", "1,0 КиБ"},
        {3 * 1024 * 1024 + 512 * 1024, "3.5 MiB", "3,5 МиБ"},
        {10 * 1024 * 1024 - 1, "10 MiB", "10 МиБ"}, // 9.99 would read "10.0"
        {120ull << 20, "120 MiB", "120 МиБ"},
        {10ull << 30, "10 GiB", "10 ГиБ"},
        {5ull << 40, "5.0 TiB", "5,0 ТиБ"},
        {5000ull << 40, "5000 TiB", "5000 ТиБ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sizeText(c.bytes, SizeUnits::English), QString::fromUtf8(c.english)) << c.bytes;
        EXPECT_EQ(sizeText(c.bytes, SizeUnits::Russian), QString::fromUtf8(c.russian)) << c.bytes;
    }
}

} // namespace
} // namespace parvane::files
