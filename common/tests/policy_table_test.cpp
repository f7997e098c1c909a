/*
 * Checks the policy table's shape and the checks made on values read from the key. Row i must have
 * Id i, names must differ, min must not exceed max, and RowForSetting must lead back to each row.
 * Table-driven cases then probe CheckNumber and CheckText at the edges of each range.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/policy_table.h"

namespace policy {
namespace {

TEST(PolicyTable, RowsAreInIdOrderWithDistinctNames) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < RowCount(); ++i) {
        const Row& row = Rows()[i];
        EXPECT_EQ(i, static_cast<std::size_t>(row.id)) << row.name;  // RowFor indexes by id
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_LE(row.min, row.max) << row.name;
        // Each row must be found again by its own store and setting name, so a lookup by setting
        // reaches the row that carries it.
        EXPECT_EQ(&row, RowForSetting(row.store, row.setting)) << row.name;
    }
    // ProxyPort must be the last row, so the table ends at the last Id and RowCount matches the
    // enum.
    EXPECT_EQ(&RowFor(Id::ProxyPort), &Rows()[RowCount() - 1]);
}

TEST(PolicyTable, NumbersAreCheckedAgainstTheirRangeAndAllowedValues) {
    struct Case {
        Id id;
        std::uint32_t value;
        Verdict verdict;
    } cases[] = {
        {Id::PercentFilesThreshold, 0, Verdict::Valid},  // 0 turns the threshold off, as in the dialog
        {Id::PercentFilesThreshold, 100, Verdict::Valid},
        {Id::PercentFilesThreshold, 101, Verdict::OutOfRange},
        {Id::MBThreshold, 32767, Verdict::Valid},
        {Id::MBThreshold, 32768, Verdict::OutOfRange},
        {Id::FilesThreshold, 0xFFFFFFFFu, Verdict::OutOfRange},  // not -1 taken as a 16-bit 65535
        {Id::ScheduleZone, 11, Verdict::Valid},
        {Id::ScheduleZone, 12, Verdict::OutOfRange},
        {Id::ScheduleHours, 0, Verdict::OutOfRange},  // 0 hours would scan at every request
        {Id::ScheduleDays, 100, Verdict::Valid},
        {Id::LaunchMode, 0, Verdict::Valid},
        {Id::LaunchMode, 3, Verdict::Valid},
        {Id::LaunchMode, 2, Verdict::OutOfRange},  // inside the range, not an allowed value
        {Id::CheckUpdateInterval, 59, Verdict::OutOfRange},
        {Id::CheckUpdateInterval, 44640, Verdict::Valid},
        {Id::HideTrayIcon, 2, Verdict::OutOfRange},
        {Id::ProxyPort, 0, Verdict::OutOfRange},
        {Id::ProxyPort, 65535, Verdict::Valid},
        {Id::UpdateUrl, 1, Verdict::WrongType},
    };
    // A failure prints the policy name and the value that was tried.
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, CheckNumber(RowFor(c.id), c.value)) << RowFor(c.id).name << " " << c.value;
}

TEST(PolicyTable, TextsAreCheckedForLengthPrefixAndBlanks) {
    struct Case {
        Id id;
        std::string text;
        Verdict verdict;
    } cases[] = {
        {Id::UpdateUrl, "http://updates.example/servlet", Verdict::Valid},
        {Id::UpdateUrl, "HTTP://updates.example", Verdict::Valid},
        {Id::UpdateUrl, "http://", Verdict::OutOfRange},  // a scheme without a host
        {Id::UpdateUrl, "ftp://updates.example", Verdict::OutOfRange},
        {Id::UpdateUrl, "http://" + std::string(249, 'a'), Verdict::OutOfRange},  // 256 characters
        {Id::UpdateUrl, "http://" + std::string(248, 'a'), Verdict::Valid},
        {Id::UpdateUrl, "http://a b", Verdict::OutOfRange},
        {Id::ProxyAddr, "proxy.example", Verdict::Valid},
        {Id::ProxyAddr, "", Verdict::OutOfRange},
        {Id::ProxyAddr, std::string(64, 'p'), Verdict::OutOfRange},
        {Id::ProxyAddr, std::string("proxy\tx"), Verdict::OutOfRange},
        {Id::ProxyPort, "8080", Verdict::WrongType},
    };
    for (const Case& c : cases) EXPECT_EQ(c.verdict, CheckText(RowFor(c.id), c.text)) << c.text;
}

}  // namespace
}  // namespace policy
