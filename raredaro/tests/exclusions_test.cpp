// The exclusion lists' portable core: compiling values into records, the
// directory and file tests, the wildcard matcher, the path macros and the
// process-wide list, as tables of cases.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include "common/portable_sync.h"
#include <vector>

#include "raredaro/core/exclusion_compile.h"
#include "raredaro/core/exclusion_list.h"
#include "raredaro/core/name_match.h"
#include "raredaro/core/path_macros.h"
#include "raredaro/core/shared_exclusions.h"

namespace raredaro {
namespace {

// A code page where 0x81..0x9F start a double-byte character, as in Shift-JIS,
// whose second bytes include '\\' and '|'.
bool ShiftJisLead(unsigned char c) { return c >= 0x81 && c <= 0x9F; }
// A default-built CharSet, used as the single-byte case: with it 0x81 is a character of its own,
// so in the compile cases a following '|' still splits and a following '%' can still start a
// macro.
const CharSet kSingleByte;
// Installs ShiftJisLead as the lead-byte test, so the compiler, matcher and macro expander step
// over 0x81..0x9F together with the byte after them.
const CharSet kDoubleByte = [] {
    CharSet c;
    c.isLeadByte = &ShiftJisLead;
    return c;
}();

// Stands for the system's folder lookup; a macro missing from the map expands to an empty string,
// which the tests use as "no such folder here" (the erased ProgDir and WinDir entries,
// %INTERNETHISTORY%).
class FakeMacros : public MacroSource {
public:
    std::map<PathMacro, std::string> folders = {
        {PathMacro::UserProfile, "C:\\Users\\Me"},   {PathMacro::SystemDir, "C:\\Windows\\System32"},
        {PathMacro::Temp, "C:\\Users\\Me\\Temp"},     {PathMacro::WinDir, "C:\\Windows"},
        {PathMacro::InternetCache, "C:\\Users\\Me\\Cache"}, {PathMacro::ProgDir, "C:\\Program Files\\Orvane"},
    };
    // AnyDir is answered before the map lookup, so it expands to "*" even though the map has no
    // entry for it.
    std::string expand(PathMacro macro) override {
        if (macro == PathMacro::AnyDir) return "*";
        auto f = folders.find(macro);
        return f == folders.end() ? std::string() : f->second;
    }
};

// Hands out the given values in order, each once, as one list source would.
class FakeReader : public ListReader {
public:
    explicit FakeReader(std::vector<ListValue> values) : values_(std::move(values)) {}
    bool next(ListValue* value) override {
        // next_ reaches values_.size() after the last value, and from then on every call returns
        // false without touching *value.
        if (next_ == values_.size()) return false;
        *value = values_[next_++];
        return true;
    }

private:
    std::vector<ListValue> values_;
    std::size_t next_ = 0;
};

// Records each key path it is asked to open, in call order, so a test can check the order in which
// sources are tried; a key not in the map yields nullptr, meaning the list is absent.
class FakeRegistry : public ListSource {
public:
    std::map<std::string, std::vector<ListValue>> keys;
    std::vector<std::string> opened;
    std::unique_ptr<ListReader> open(const char* keyPath) override {
        opened.push_back(keyPath);
        auto k = keys.find(keyPath);
        if (k == keys.end()) return nullptr;
        return std::make_unique<FakeReader>(k->second);
    }
};

// The leading true marks a string value; the tests pass false for a value of another type, which
// the compile skips.
ListValue Sz(const std::string& name, const std::string& data) { return {true, name, data}; }

// "13 [C:\\TEMP] -": flags, path (or -), pattern (or -).
std::string Show(const ExclusionRecord& r) {
    // %02X prints the flags as at least two upper-case hex digits, so 0x13 reads "13"; snprintf
    // cuts rather than overruns the three-byte buffer.
    char flags[4];
    std::snprintf(flags, sizeof flags, "%02X", r.flags);
    return std::string(flags) + " " + (r.hasPath ? "[" + r.path + "]" : "-") + " " + (r.hasPattern ? r.pattern : "-");
}

// Keeps the list's own order, which the compile tests show to be newest record first.
std::vector<std::string> Records(const ExclusionList& list) {
    std::vector<std::string> out;
    for (const auto& r : list.records()) out.push_back(Show(r));
    return out;
}

// The fixed entry every compiled list gets; it is built from the WinDir macro, so erasing that
// folder stops it from expanding, and its path comes out upper-cased.
const char kHelpRecord[] = "13 [C:\\WINDOWS\\PCHEALTH] -";

// The records one value compiles to, newest first, without the fixed entry
// that follows every list.
std::vector<std::string> CompileOne(const std::string& name, const std::string& data,
                                    const CharSet& chars = kSingleByte) {
    ExclusionList list(chars);
    FakeReader reader({Sz(name, data)});
    FakeMacros macros;
    // 0 means the list was read; CompileExclusionLists returns 1 when no source was.
    EXPECT_EQ(0, CompileApplicationList(list, reader, macros)) << name;
    std::vector<std::string> records = Records(list);
    EXPECT_FALSE(records.empty());
    if (records.empty()) return records;
    // The fixed entry is added after the values, and records run newest first, so it is the front
    // record.
    EXPECT_EQ(kHelpRecord, records.front()) << "the fixed entry comes last";
    records.erase(records.begin());
    return records;
}

TEST(ExclusionCompile, ValuesBecomeRecords) {
    // "C:\\" plus 256 characters is rejected; the 258-character prefix, 255 after "C:\\", is the
    // longest path kept.
    const std::string longName = "C:\\" + std::string(256, 'A');
    // 255 pattern characters plus 4 for "C:\\X" and 1 separator make 260 and fit; 256 makes 261
    // and the value yields nothing.
    const std::string pattern255(255, 'P'), pattern256(256, 'P');
    const struct {
        std::string name, data;
        std::vector<std::string> records;
    } cases[] = {
        {"C:\\TEMP", "*", {"13 [C:\\TEMP] -"}},
        {"c:\\temp\\", "*.tmp|*.BAK", {"36 [C:\\TEMP] *.BAK", "36 [C:\\TEMP] *.TMP"}},
        {"C:\\IMG", "Thumbs.db", {"16 [C:\\IMG] THUMBS.DB"}},
        {"%ANYDIR% whatever", "~*.TMP", {"24 - ~*.TMP"}},
        {"%ANYVOL%\\TEMP", "*", {"03 [TEMP] -"}},
        {"%ANYVOL%\\LOGS", "*.txt", {"26 [LOGS] *.TXT"}},
        {"D:", "*", {"1A [D:\\] -"}},
        {"C:\\", "*.TMP", {"36 [C:\\] *.TMP"}},  // matches no file: the root is "C:"
        {"%WINDIR%\\FONTS", "*", {"13 [C:\\WINDOWS\\FONTS] -"}},
        {"%TEMP%", "*", {"13 [C:\\USERS\\ME\\TEMP] -"}},
        {"%TEMP%*", "*", {"53 [C:\\USERS\\ME\\TEMP] -"}},
        {"%TEMP%*", "*.TMP", {"76 [C:\\USERS\\ME\\TEMP] *.TMP"}},
        {"C:\\%ANYDIR%\\CACHE", "*.DAT", {"76 [C:\\CACHE] *.DAT"}},
        // A '*' that does not follow a macro stays in the path, and a
        // trailing '*' takes the character after the macro with it.
        {"%WINDIR%\\FONTS*", "*", {"53 [C:\\WINDOWSFONTS*] -"}},
        // Pieces: empty ones skipped, a lone '*' ends the list.
        {"C:\\X", "*.A||*.B|*|*.C", {"13 [C:\\X] -", "36 [C:\\X] *.B", "36 [C:\\X] *.A"}},
        {"C:\\X", "|", {}},
        {"C:\\X", "", {}},
        {"C:\\X", pattern255, {"16 [C:\\X] " + pattern255}},
        {"C:\\X", pattern256, {}},  // with the path's 1 and 4 more, over 260
        {longName, "*", {}},        // 256 characters after the drive
        {longName.substr(0, 258), "*", {"13 [" + longName.substr(0, 258) + "] -"}},
        {"%PROGDIR%\\DATA", "*", {"13 [C:\\PROGRAM FILES\\ORVANE\\DATA] -"}},
        {"%windir%", "*", {"03 [%WINDIR%] -"}},  // macros are case-sensitive
        // "Every folder", with "*" as its patterns: a volume record without a drive.
        {"%ANYDIR%", "*", {"08 - -"}},
        {"%ANYVOL%", "*", {"0A [] -"}},
    };
    // Each value is compiled alone into a fresh list, so one case cannot leave records for the
    // next.
    for (const auto& c : cases) EXPECT_EQ(c.records, CompileOne(c.name, c.data)) << c.name << " = " << c.data;
}

TEST(ExclusionCompile, SkippedValuesAndDoubleByteText) {
    ExclusionList list;
    FakeMacros macros;
    // Without a ProgDir folder, %PROGDIR% expands to nothing and its value is skipped.
    macros.folders.erase(PathMacro::ProgDir);
    // Of the four values, the non-string one, the unexpandable one and the 261-character name are
    // each skipped, so only C:\KEPT compiles.
    FakeReader reader({{false, "C:\\BINARY", "*"},
                       Sz("%PROGDIR%\\DATA", "*"),  // no backup application: skipped
                       Sz(std::string(261, 'A'), "*"), Sz("C:\\KEPT", "*")});
    // One usable value is enough for the list to count as read.
    EXPECT_EQ(0, CompileApplicationList(list, reader, macros));
    EXPECT_EQ((std::vector<std::string>{kHelpRecord, "13 [C:\\KEPT] -"}), Records(list));

    // 0x81 0x5C is one character: its second byte is no '\\' to drop, nor
    // is 0x81 0x7C a '|' to split at.
    EXPECT_EQ((std::vector<std::string>{"13 [C:\\A\x81\\] -"}), CompileOne("C:\\A\x81\\", "*", kDoubleByte));
    // Under the double-byte set "\x81|" is one character, so "x\x81|*" stays a single pattern,
    // upper-cased except for the double-byte character.
    EXPECT_EQ((std::vector<std::string>{"36 [C:\\A] X\x81|*"}), CompileOne("C:\\A", "x\x81|*", kDoubleByte));
    // The single-byte set splits the same text at '|': the trailing lone '*' ends the pieces and
    // adds the whole-folder record, which is newest and so comes first.
    EXPECT_EQ((std::vector<std::string>{"13 [C:\\A] -", "16 [C:\\A] X\x81"}), CompileOne("C:\\A", "x\x81|*"));
}

TEST(ExclusionCompile, SourcesInTableOrder) {
    FakeRegistry registry;
    FakeMacros macros;
    ExclusionList list;
    // With no key present every source is still opened, in table order, and the result is 1 with
    // nothing compiled.
    EXPECT_EQ(1, CompileExclusionLists(list, registry, macros));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ((std::vector<std::string>{
                  "SOFTWARE\\Orvane\\Backwell\\Desktop\\CurrentVersion\\ExcludeFiles",
                  "SOFTWARE\\Orvane\\Easysave\\CurrentVersion\\ExcludeFiles",
                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Applets\\Microsoft Backup\\ExcludeFiles",
                  "SOFTWARE\\Orvane\\Safelatch\\CurrentVersion\\ExcludeFiles",
                  "SOFTWARE\\Orvane\\Rebound\\CurrentVersion\\ExcludeFiles",
              }),
              registry.opened);

    // An empty list still counts as read; each list brings the fixed entry.
    registry.keys[registry.opened[1]] = {};
    // Source 1 is present but empty, source 4 holds one value; each brings its own fixed entry, so
    // the records read: source 4's fixed entry, its D: record, then source 1's fixed entry.
    registry.keys[registry.opened[4]] = {Sz("D:", "*")};
    EXPECT_EQ(0, CompileExclusionLists(list, registry, macros));
    EXPECT_EQ((std::vector<std::string>{kHelpRecord, "1A [D:\\] -", kHelpRecord}), Records(list));

    // The compile starts afresh; a list of nothing usable, whose fixed entry
    // cannot expand either, counts as not read.
    macros.folders.erase(PathMacro::WinDir);
    registry.keys.clear();
    // Only a non-string value remains; the result is 1 and the list is empty although the previous
    // compile had filled it, so every compile starts from nothing.
    registry.keys[registry.opened[2]] = {{false, "C:\\X", "*"}};
    EXPECT_EQ(1, CompileExclusionLists(list, registry, macros));
    EXPECT_TRUE(list.empty());
}

// Ten values covering a folder, patterns, "every folder", "any volume", a drive, the root, a
// recursive macro and a single name; the directory and file tests read this list.
ExclusionList Sample(const CharSet& chars = kSingleByte) {
    ExclusionList list(chars);
    FakeReader reader({Sz("C:\\TEMP", "*"), Sz("C:\\DATA", "*.TMP|*.BAK"), Sz("%ANYDIR%", "~*.TMP"),
                       Sz("%ANYVOL%\\CACHE", "*"), Sz("E:", "*"), Sz("C:\\", "*.LOG"), Sz("%TEMP%*", "*.OLD"),
                       Sz("C:\\IMG", "THUMBS.DB"), Sz("%ANYVOL%\\LOGS", "*.TXT"), Sz("%ANYDIR%", "*")});
    FakeMacros macros;
    EXPECT_EQ(0, CompileApplicationList(list, reader, macros));
    return list;
}

TEST(ExclusionTests, DirectoryTest) {
    const ExclusionList list = Sample();
    // "C:\\" plus 250 characters is 253; a 7-character name brings the total to 260 and is
    // accepted, an 8-character one is rejected.
    const std::string longDir = "C:\\" + std::string(250, 'D');
    const struct {
        const char* directory;
        const char* name;
        std::int32_t result;
    } cases[] = {
        {"C:\\TEMP", nullptr, kExcluded},
        {"c:\\temp\\sub\\deeper", nullptr, kExcluded},
        {"C:\\TEMPORARY", nullptr, kNotExcluded},
        {"C:", nullptr, kNotExcluded},
        {"C:\\WINDOWS\\PCHEALTH\\HELPCTR", nullptr, kExcluded},
        {"D:\\CACHE", nullptr, kExcluded},
        {"D:\\Cache\\Sub", nullptr, kExcluded},
        {"D:\\X\\CACHE", nullptr, kNotExcluded},
        {"D:", nullptr, kNotExcluded},  // the "every folder" volume record names no drive
        {"E:", nullptr, kExcluded},
        {"E:\\ANY\\WHERE", nullptr, kExcluded},
        {"C:\\DATA", nullptr, kNotExcluded},  // patterns exclude files, not the folder
        {"C:\\DATA", "A.TMP", kExcluded},     // with a name, the file test decides
        {"C:\\DATA", "A.DOC", kNotExcluded},
        {"C:\\TEMP", "A.DOC", kExcluded},
        {nullptr, nullptr, kBadArgument},
        {"1:\\X", nullptr, kBadArgument},
        {"\\\\SERVER\\SHARE", nullptr, kBadArgument},
        {"C", nullptr, kBadArgument},
        {longDir.c_str(), "ABCDEFG", kNotExcluded},  // 253 + 7 = 260
        {longDir.c_str(), "ABCDEFGH", kBadArgument},
    };
    // Passing a name makes directoryTest apply the file test as well, which is why C:\DATA alone
    // is not excluded but C:\DATA with A.TMP is.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, list.directoryTest(c.directory, c.name))
            << (c.directory ? c.directory : "(none)") << " " << (c.name ? c.name : "");
}

TEST(ExclusionTests, FileTest) {
    const ExclusionList list = Sample();
    const struct {
        const char* name;
        const char* directory;
        std::int32_t result;
    } cases[] = {
        {"x.tmp", "C:\\DATA", kExcluded},
        {"X.BAK", "c:\\data", kExcluded},
        {"X.TMP", "C:\\DATA\\SUB", kNotExcluded},  // not recursive
        {"X.DOC", "C:\\DATA", kNotExcluded},
        {"X.TMP", "D:\\DATA", kNotExcluded},  // another drive
        {"~WRL0001.TMP", "Q:\\ANY\\WHERE", kExcluded},
        {"~A.TMP", "Q:", kExcluded},
        {"A~.TMP", "Q:", kNotExcluded},
        {"~A.TMP", nullptr, kExcluded},  // "every folder" needs no folder
        {"X.TMP", nullptr, kNotExcluded},
        {"X.LOG", "C:", kNotExcluded},  // the "C:\\" entry matches no folder
        {"X.LOG", "C:\\SUB", kNotExcluded},
        {"X.OLD", "C:\\USERS\\ME\\TEMP", kExcluded},
        {"X.OLD", "C:\\USERS\\ME\\TEMP\\A\\B", kExcluded},  // recursive
        {"X.OLD", "C:\\USERS\\ME\\TEMPEST", kNotExcluded},
        {"thumbs.db", "C:\\IMG", kExcluded},
        {"THUMBS.DB2", "C:\\IMG", kNotExcluded},
        {"A.TXT", "D:\\LOGS", kExcluded},
        {"A.TXT", "D:\\LOGS\\OLD", kNotExcluded},
        {"A.TXT", "D:", kNotExcluded},
        {"", "C:\\DATA", kBadArgument},
        {nullptr, "C:\\DATA", kBadArgument},
        {"A.TMP", "DATA", kBadArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, list.fileTest(c.name, c.directory))
            << (c.name ? c.name : "(none)") << " in " << (c.directory ? c.directory : "(none)");

    // A default-built list holds no records.
    const ExclusionList empty;
    EXPECT_EQ(kListEmpty, empty.directoryTest("C:\\TEMP", nullptr));
    EXPECT_EQ(kListEmpty, empty.fileTest("A.TMP", "C:"));
    // An empty list reports kListEmpty before its arguments are checked, so even null arguments
    // give kListEmpty rather than kBadArgument.
    EXPECT_EQ(kListEmpty, empty.fileTest(nullptr, nullptr));  // emptiness first
}

// A '*' takes the shortest run up to the first place where the rest can start and is never
// retried: for "*.TMP" against "A.TMP.TMP" it takes "A", ".TMP" matches, and the leftover ".TMP"
// fails the match.
TEST(NameMatch, WithoutBacktracking) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.TMP", "A.B.TMP", true},
        {"*.TMP", "A.TMP.TMP", false},  // the first ".TMP" is taken, the rest is left over
        {"*.TMP", ".TMP", true},
        {"*.*", "A.B", false},  // the trailing '*' consumes nothing
        {"*.*", "A.", true},
        {"~*", "~", true},
        {"~*", "~A", false},
        {"*A", "BA", true},
        {"*A", "BAA", false},
        {"A*B*C", "AXBYC", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"?", "", false},
        {"**", "", true},
        {"*?", "AB", false},
        {"?*", "A", true},
        {"*B", "A\\B", false},  // a '*' does not cross a '\\'
        {"*X", "ABC", false},
    };
    // The third argument true turns wildcards on; the cases after the loop pass false and compare
    // the pattern as plain text, so "?" does not match "A".
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, NameMatches(c.name, c.pattern, true, kSingleByte)) << c.pattern << " ~ " << c.name;

    EXPECT_TRUE(NameMatches("THUMBS.DB", "THUMBS.DB", false, kSingleByte));
    EXPECT_FALSE(NameMatches("THUMBS.DB2", "THUMBS.DB", false, kSingleByte));
    EXPECT_FALSE(NameMatches("A", "?", false, kSingleByte));  // no wildcards: compared as is
}

TEST(NameMatch, DoubleByteCharactersStayWhole) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"?", "\x81\x40", true},  // one character
        {"??", "\x81\x40", false},
        {"*\x40", "\x81\x40", false},  // 0x40 here is a second byte, not a character
        {"*B", "\x81\\B", true},       // nor is this '\\' one
        {"\x81\x40*", "\x81\x40X", false},
        {"\x81\x40?", "\x81\x40X", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.matches, NameMatches(c.name, c.pattern, true, kDoubleByte)) << c.pattern;
}

TEST(PathMacros, Expansion) {
    const struct {
        std::string name;
        bool kept;
        std::string result;
        std::uint8_t flags;
    } cases[] = {
        {"%TEMP%", true, "C:\\USERS\\ME\\TEMP", 0x12},
        {"%TEMP%*", true, "C:\\USERS\\ME\\TEMP", 0x52},
        {"%WINDIR%\\Fonts", true, "C:\\WINDOWS\\Fonts", 0x12},  // the rest is upper-cased later
        {"%WINDIR%%SYSTEMDIR%", true, "C:\\WINDOWSC:\\WINDOWS\\SYSTEM32", 0x12},
        {"X\\%ANYDIR%\\Y", true, "X\\Y", 0x52},
        {"%ANYDIR%\\Y", true, "\\Y", 0x52},
        {"%INTERNETCACHE%", true, "C:\\USERS\\ME\\CACHE", 0x12},
        {"%INTERNETHISTORY%", false, "", 0},  // no such folder here
        {"%windir%", true, "%windir%", 0x12},
        {std::string(260, 'N'), true, std::string(260, 'N'), 0x12},
        {std::string(261, 'N'), false, "", 0},
        // 250 + 8 characters: the expansion would not fit, the macro stays.
        {"%WINDIR%" + std::string(250, 'N'), true, "%WINDIR%" + std::string(250, 'N'), 0x12},
        {"%WINDIR%" + std::string(240, 'N'), true, "C:\\WINDOWS" + std::string(240, 'N'), 0x12},
    };
    // A fresh FakeMacros per case, so changes from one case cannot reach the next.
    for (const auto& c : cases) {
        FakeMacros macros;
        std::string name = c.name;
        // Flags start at 0x12 each time; the cases show which expansions change them, e.g. a
        // trailing '*' or %ANYDIR% gives 0x52.
        std::uint8_t flags = 0x12;
        // ASSERT stops the whole test at the first case whose kept/not-kept answer differs, since
        // name and flags would mean nothing after it.
        ASSERT_EQ(c.kept, ExpandMacros(&name, macros, kSingleByte, &flags)) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(c.result, name) << c.name;
        EXPECT_EQ(c.flags, flags) << c.name;
    }
}

TEST(PathMacros, OddExpansionsAndDoubleByteNames) {
    FakeMacros macros;
    // The expansion holds the macro's own name, so a scan that reread its output would never end.
    macros.folders[PathMacro::Temp] = "C:\\%TEMP%";  // would feed itself for ever
    std::string name = "%TEMP%\\%TEMP%";
    std::uint8_t flags = 0;
    ASSERT_TRUE(ExpandMacros(&name, macros, kSingleByte, &flags));
    // Each macro in the input is expanded once and its output is not scanned again, leaving
    // "%TEMP%" in the result twice.
    EXPECT_EQ("C:\\%TEMP%\\C:\\%TEMP%", name);

    FakeMacros plain;
    name = "\x81%TEMP%";  // 0x81 '%' is one character: no macro starts inside it
    // Under the double-byte set the '%' belongs to the character 0x81 '%', so no macro starts
    // there and the text is unchanged.
    ASSERT_TRUE(ExpandMacros(&name, plain, kDoubleByte, &flags));
    EXPECT_EQ("\x81%TEMP%", name);
    // The same bytes under the single-byte set: 0x81 stands alone and "%TEMP%" expands.
    ASSERT_TRUE(ExpandMacros(&name, plain, kSingleByte, &flags));
    EXPECT_EQ("\x81" "C:\\USERS\\ME\\TEMP", name);
    name = "\x81\x40%ANYDIR%";  // the character in front goes whole
    flags = 0;
    // %ANYDIR% drops the character in front of it, here the whole two-byte character, leaving an
    // empty name; it sets 0x40 in flags, as 0x12 became 0x52 above.
    ASSERT_TRUE(ExpandMacros(&name, plain, kDoubleByte, &flags));
    EXPECT_EQ("", name);
    EXPECT_EQ(0x40, flags);
}

TEST(PathMacros, ParentAndTemporaryFolders) {
    // A trailing '\\' is dropped before the last part is removed; a bare drive or an empty string
    // has no parent and gives "".
    EXPECT_EQ("C:\\PROGRAM FILES", ParentFolder("C:\\PROGRAM FILES\\BW\\", kSingleByte));
    EXPECT_EQ("C:", ParentFolder("C:\\BW", kSingleByte));
    EXPECT_EQ("", ParentFolder("C:", kSingleByte));
    EXPECT_EQ("", ParentFolder("", kSingleByte));

    const struct {
        const char* temp;
        const char* windows;
        const char* chosen;
    } cases[] = {
        {"C:\\Users\\Me\\Temp\\", "C:\\Windows", "C:\\Users\\Me\\Temp"},
        {"C:\\", "C:\\Windows", "C:\\TEMP"},
        {"D:", "C:\\Windows", "D:\\TEMP"},
        {"c:\\windows\\", "C:\\WINDOWS", "c:\\TEMP"},
        {"C:\\Windows\\Temp\\", "C:\\Windows", "C:\\Windows\\Temp"},
        {"", "C:\\Windows", ""},
    };
    // A temp folder that is a bare root or equals the Windows folder, compared without case, is
    // replaced by TEMP on its drive, keeping the drive letter as written; a subfolder of Windows
    // is kept, an empty one stays empty.
    for (const auto& c : cases) EXPECT_EQ(c.chosen, ChooseTempFolder(c.temp, c.windows, kSingleByte)) << c.temp;
}

TEST(SharedExclusionList, LastUserFreesIt) {
    SharedExclusions shared;
    shared.addUser();
    shared.addUser();
    // Each user takes its own addUser; the list stays available until removeUser has been called
    // once per user.
    auto list = std::make_shared<ExclusionList>();
    std::string path = "C:\\X";
    list->compileEntry(&path, nullptr, 0x12);
    shared.publish(list);
    std::weak_ptr<ExclusionList> watch = list;
    // Drops the test's own reference, so the shared object holds the only one and watch can show
    // when it is freed.
    list.reset();
    shared.removeUser();  // one object released: the other still scans with it
    ASSERT_TRUE(shared.current());
    EXPECT_EQ(kExcluded, shared.current()->directoryTest("C:\\X", nullptr));
    shared.removeUser();
    // The last removeUser releases the list: current() is empty and the weak pointer has expired.
    EXPECT_FALSE(shared.current());
    EXPECT_TRUE(watch.expired());
}

TEST(SharedExclusionList, ReadersNeverSeeAListHalfBuiltOrFreed) {
    SharedExclusions shared;
    shared.addUser();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<km::Thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                // Each reader holds its own shared_ptr, so the list it tests stays alive even
                // while newer ones are published.
                const auto list = shared.current();
                // Every published list excludes C:\\X; none is ever seen without it.
                if (list && list->directoryTest("C:\\X\\SUB", nullptr) != kExcluded) ++wrong;
            }
        });
    // Every list is filled completely before publish, with C:\X added last, so a reader that saw a
    // list before it was complete would find C:\X\SUB not excluded.
    for (int i = 0; i < 2000; ++i) {
        auto list = std::make_shared<ExclusionList>();
        for (int j = 0; j < 20; ++j) {
            std::string path = "C:\\F" + std::to_string(j);
            list->compileEntry(&path, nullptr, 0x12);
        }
        std::string path = "C:\\X";
        list->compileEntry(&path, nullptr, 0x12);
        shared.publish(std::move(list));
    }
    // Readers are stopped and joined before the count is read, so no increment is missed.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(0, wrong);
    // Matches the single addUser, releasing the last published list.
    shared.removeUser();
}

}  // namespace
}  // namespace raredaro
