// The settings store against the real registry.
#include "tray/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/config_cipher.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

// The key is reset before each test and removed after it, so every test sees only its own values.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { traytest::ResetSettingsKey(); }
    void TearDown() override { traytest::RemoveSettingsKey(); }
};

// WriteInt stores a four-byte REG_BINARY value. A read succeeds only for exactly four bytes, of
// any type.
TEST_F(SettingsTest, IntegersAreFourByteBinaryAndOtherSizesCountAsAbsent) {
    ASSERT_TRUE(settings::WriteInt("LaunchMode", -2));
    DWORD size = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), traytest::ValueType("LaunchMode", &size));
    EXPECT_EQ(4u, size);
    int value = 0;
    ASSERT_TRUE(settings::ReadInt("LaunchMode", &value));
    EXPECT_EQ(-2, value);

    struct Case {
        DWORD type;
        std::string bytes;
        bool ok;
        int value;
    } cases[] = {
        {REG_DWORD, std::string("\x07\0\0\0", 4), true, 7},  // the type is not checked
        {REG_BINARY, std::string("\x01\x02", 2), false, 0},
        {REG_BINARY, std::string(8, '\x01'), false, 0},        // too large: absent
        {REG_BINARY, std::string(), false, 0},
    };
    for (const Case& c : cases) {
        traytest::SetRaw("RebootCount", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        // The sentinel 12345 shows that a failed read leaves the output unchanged.
        value = 12345;
        EXPECT_EQ(c.ok, settings::ReadInt("RebootCount", &value)) << c.bytes.size();
        EXPECT_EQ(c.ok ? c.value : 12345, value);
    }
    EXPECT_FALSE(settings::ReadInt("NoSuchValue", &value));
}

TEST_F(SettingsTest, DatesAreEightByteOleDates) {
    const double before = settings::NowDate();
    ASSERT_TRUE(settings::WriteDate("LaunchDate", settings::DaysFromNow(30)));
    DWORD size = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), traytest::ValueType("LaunchDate", &size));
    EXPECT_EQ(8u, size);
    double date = 0;
    ASSERT_TRUE(settings::ReadDate("LaunchDate", &date));
    // A date counts days as a double, so 30 days later is exactly 30 more, checked here to within
    // an hour.
    EXPECT_NEAR(before + 30, date, 1.0 / 24);  // same time of day, 30 days on
    // Today is after 2020-01-01 (43831) in any sane test run.
    EXPECT_GT(before, 43831.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A value that is not a finite eight-byte double is rejected: NaN, infinity and a four-byte
    // value all fail.
    traytest::SetRaw("LaunchDate", REG_BINARY, &nan, 8);
    EXPECT_FALSE(settings::ReadDate("LaunchDate", &date));
    traytest::SetRaw("LaunchDate", REG_BINARY, &inf, 8);
    EXPECT_FALSE(settings::ReadDate("LaunchDate", &date));
    const int four = 5;
    traytest::SetRaw("LaunchDate", REG_BINARY, &four, 4);
    EXPECT_FALSE(settings::ReadDate("LaunchDate", &date));
}

TEST_F(SettingsTest, StringsThatDoNotFitTheBufferAreAbsent) {
    struct Case {
        const char* stored;
        DWORD bytes;  // 0: with terminator
        bool ok;
    } cases[] = {
        {"DEU", 0, true},
        {"ABCDEFGHI", 0, true},    // nine characters fit the 10-byte buffer
        {"ABCDEFGHIJ", 0, false},  // ten do not: "ENU" is used
        {"ABCDEFGHIJ", 10, false}, // ... nor without a terminator
        {"XYZ", 3, true},          // stored without terminator
        {"", 0, true},
    };
    for (const Case& c : cases) {
        // A size of 0 in a case stands for strlen + 1, meaning the text with its terminator.
        const DWORD bytes = c.bytes ? c.bytes : static_cast<DWORD>(std::strlen(c.stored) + 1);
        traytest::SetRaw("BuildLang", REG_SZ, c.stored, bytes);
        char buffer[10];
        // The '#' fill shows that the reader writes the terminator itself. For example, "XYZ"
        // stored as 3 bytes reads back as "XYZ".
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.ok, settings::ReadString("BuildLang", buffer, sizeof buffer)) << c.stored;
        // On failure the buffer is left as an empty string.
        if (c.ok)
            EXPECT_EQ(std::string(c.stored), std::string(buffer));
        else
            EXPECT_STREQ("", buffer);
    }
    ASSERT_TRUE(settings::WriteString("BuildVersion", "7.1"));
    DWORD size = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), traytest::ValueType("BuildVersion", &size));
    EXPECT_EQ(4u, size);  // with its terminating zero
}

// WriteFlag stores a REG_DWORD. ReadFlag returns whatever number is stored, not only 0 or 1.
TEST_F(SettingsTest, FlagsAreDwordsZeroOrOne) {
    ASSERT_TRUE(settings::WriteFlag("HideBanner", true));
    DWORD size = 0, value = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), traytest::ValueType("HideBanner", &size));
    ASSERT_TRUE(settings::ReadFlag("HideBanner", &value));
    EXPECT_EQ(1u, value);
    const DWORD all = 0xFFFFFFFFu;
    traytest::SetRaw("HideBanner", REG_DWORD, &all, 4);
    ASSERT_TRUE(settings::ReadFlag("HideBanner", &value));
    EXPECT_EQ(all, value);  // as stored; the banner configuration treats it as absent
}

TEST_F(SettingsTest, ProbeWritesAndRemovesCheckAdminAndFailsWithoutTheKey) {
    // The probe writes CheckAdmin and deletes it again, so a successful probe leaves no trace.
    EXPECT_TRUE(settings::ProbeWriteAccess());
    EXPECT_FALSE(traytest::HasValue("CheckAdmin"));
    traytest::RemoveSettingsKey();
    EXPECT_FALSE(settings::ProbeWriteAccess());
    EXPECT_FALSE(settings::WriteInt("LaunchMode", 1));  // never creates the key
    HKEY key = nullptr;
    // Opening the key afterwards fails, which confirms that neither the failed probe nor the
    // failed write created it.
    EXPECT_NE(ERROR_SUCCESS, ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_READ, &key));
}

}  // namespace
