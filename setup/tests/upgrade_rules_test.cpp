#include "setup/core/upgrade_rules.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

const char kOld[] = "{11111111-2222-3333-4444-555555555555}";

TEST(HistoryOemCode, ThirdLineBeforeAnyHeader) {
    const struct {
        const char* bytes;
        bool found;
        const char* code;
    } cases[] = {
        {"build 17\r\ndate\r\nOEM\r\n", true, "OEM"},
        {"a\nb\n  XYZ \t\n[Later]\nq\n", true, "XYZ"},  // trimmed, later lines ignored
        {"a\nb\nCode=ABC\n", true, "ABC"},               // a key line gives its value
        {"a\nb\nSTDX\n", false, ""},                     // four characters
        {"a\nb\nST\n", false, ""},
        {"a\nb\n", false, ""},                           // no third line
        {"[Section]\na\nb\nOEM\n", false, ""},           // the lines belong to a section
        {"", false, ""},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        std::string code = "old";
        EXPECT_EQ(c.found, ReadHistoryOemCode(scratch.Write("HISTORY.BLD", c.bytes), code)) << c.bytes;
        EXPECT_EQ(c.code, code) << c.bytes;
    }
    ScratchFolder scratch;
    std::string code = "old";
    EXPECT_FALSE(ReadHistoryOemCode(scratch.Path("HISTORY.BLD"), code));  // no file
    EXPECT_EQ("", code);
    EXPECT_TRUE(ReadHistoryOemCode(scratch.Write("U.BLD", Utf16("1\n2\nDEL\n")), code));
    EXPECT_EQ("DEL", code);
}

TEST(MatchUpgradeCondition, KeyVersionRangeAndOem) {
    const std::vector<std::string> conditions = {
        std::string(kOld) + ",1.0-1.9,REMOVE,STD;PRO",
        "KeepmarkOld,2.0-,,~DEL",
    };
    const struct {
        const char* key;
        const char* version;
        const char* code;
        bool match;
    } cases[] = {
        {kOld, "1.5", "STD", true},
        {"{11111111-2222-3333-4444-555555555555}", "1.5", "pro", true},  // codes ignore case
        {kOld, "1.5", "", false},                                        // no code, a list to match
        {kOld, "1.5", "DEL", false},
        {kOld, "2.0", "STD", false},                                     // out of range
        {"{99999999-2222-3333-4444-555555555555}", "1.5", "STD", false},
        {"keepmarkold", "2.5", "XYZ", true},                             // key ignores case
        {"KeepmarkOld", "2.5", "", false},                               // no code passes no list, "~" or not
        {"KeepmarkOld", "2.5", "del", false},                            // excluded
        {"KeepmarkOld", "3.0", "STD", false},                            // the version being installed
        {"KeepmarkOld", "3.0.0", "STD", true},                           // as text it is another
        {"KeepmarkOld", "beta", "STD", false},                           // no number: 0.0.0.0
        {"KeepmarkOld", "70000.1", "STD", false},                        // too big a part: 0.0.0.0
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, MatchUpgradeCondition(conditions, c.key, c.version, c.code, "3.0"))
            << c.key << " " << c.version << " " << c.code;
    EXPECT_TRUE(MatchUpgradeCondition({"X,,,,"}, "x", "0", "", "1"));  // no range, no list
    EXPECT_FALSE(MatchUpgradeCondition({}, "X", "1", "", "2"));
}

TEST(MatchUpgradeCondition, AnEntryThatDoesNotSplitIsInternalError25) {
    ReportRecorder reports;
    const InternalError e =
        CatchInternalError([] { MatchUpgradeCondition({"\"X,1.0"}, "Y", "1.0", "", "2.0"); });
    EXPECT_EQ(25, e.location);
    EXPECT_EQ(0x8004006Bu, e.hr);
}

}  // namespace
