/*
 * Table-driven checks of FormatSize at each unit boundary and far past the 16-bit range, and of
 * FormatThousands from zero to INT64_MIN.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/size_text.h"

namespace km {
namespace {

const SizeUnits kUnits{"bytes", "KB", "MB", "GB"};

// 100000 fits 32 bits but is at least 65536, so it is shifted once to 97 with k=1. The size is
// above 1024, so the unit is KB, and 97 is shown unscaled as "97.0 KB". 1536 stays unshifted and
// is divided by 1024, giving "1.5 KB".
TEST(FormatSize, PicksTheUnitByTheSizeAndRoundsAsShown) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1024, "1024 bytes"},  // the kilobyte unit starts above 1024
        {1536, "1.5 KB"},
        {100000, "97.0 KB"},  // from 65,536 on: whole kilobytes
        {1048576, "1024.0 KB"},
        {3145728, "3.0 MB"},
        {1073741824ull, "1024.0 MB"},
        {5368709120ull, "5.0 GB"},
        {1ull << 40, "1024.0 GB"},
        {70ull << 40, "71680.0 GB"},  // 64 TB and more: no 16-bit wrap to 0.0 GB
        {UINT64_MAX, "17179869184.0 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatSize(c.bytes, kUnits)) << c.bytes;
}

TEST(FormatThousands, GroupsDigitsInThrees) {
    struct Case {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},         {1000, "1,000"},
        {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatThousands(c.n)) << c.n;
}

}  // namespace
}  // namespace km
