/*
 * Tests CSetupData, which reads a setup description file with sections of keys and sections of
 * plain entries, together with the entry parsers of setup_entries and the internal-error path. A
 * load must come first: every accessor used before it, or after a failed one, raises an internal
 * error. Load failures and misuse are raised through RaiseInternalError, reported once and thrown;
 * CatchInternalError hands the test the location and HRESULT. LogRecorder collects the log lines
 * and ReportRecorder the reports made meanwhile.
 */
#include "setup/core/setup_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "setup/core/setup_entries.h"
#include "test_files.h"

namespace {

// Values are trimmed of surrounding spaces; in a list section, "key = value" yields only the
// value, while a line with nothing before its "=" stays whole. Blank lines and "Empty=" give no
// entry, but quoted and comment lines do.
const char kSetupIni[] =
    "; setup description\r\n"
    "[ProductInformation]\r\n"
    "PackageName =  Keepmark.msi  \r\n"
    "CheckRegKey=HKLM,Software\\Orvane\\Keepmark,Version\r\n"
    "9xMsiInstaller=InstMsiA.exe /q\r\n"
    "[ProductFeatures]\r\n"
    "Core\r\n"
    "Extra = Tools\r\n"
    "=whole line\r\n"
    "\"quoted=kept\"\r\n"
    "; a comment is an entry too\r\n"
    "   \r\n"
    "Empty=\r\n"
    "[UpgradeConditions]\r\n"
    "{1234},\"1.0-1.9;3\",REMOVE\r\n";

TEST(SetupData, LoadsValuesAndLists) {
    ScratchFolder scratch;
    scratch.Write("SETUP.INI", kSetupIni);
    LogRecorder log;
    CSetupData data;
    // A good load writes exactly one log line, naming the folder and file joined.
    EXPECT_TRUE(data.Load(scratch.Folder(), "SETUP.INI"));
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("Loading setup data file: " + scratch.Folder() + "SETUP.INI", log.lines[0]);

    EXPECT_EQ(scratch.Folder(), data.GetFolder());
    EXPECT_EQ("Keepmark.msi", data.GetPackageName());
    EXPECT_EQ("HKLM,Software\\Orvane\\Keepmark,Version", data.GetCheckRegKey());
    EXPECT_EQ("InstMsiA.exe /q", data.Get9xMsiInstaller());
    // Keys missing from [ProductInformation] read as empty strings, and missing list sections as
    // empty lists.
    EXPECT_EQ("", data.GetPlatforms());
    EXPECT_EQ("", data.GetNTMsiInstaller());
    const CSetupData::List features = {"Core", "Tools", "=whole line", "\"quoted=kept\"",
                                       "; a comment is an entry too"};
    EXPECT_EQ(features, data.GetProductFeatures());
    EXPECT_EQ(CSetupData::List{"{1234},\"1.0-1.9;3\",REMOVE"}, data.GetUpgradeConditions());
    EXPECT_TRUE(data.GetNestedInstaller().empty());
    EXPECT_TRUE(data.GetLaunchApplications().empty());

    // SetFolder replaces the folder after the load while leaving the loaded values as they are.
    data.SetFolder("C:\\TEMP\\ODSK0001\\");
    EXPECT_EQ("C:\\TEMP\\ODSK0001\\", data.GetFolder());
}

// Every key and every list section, each with its own values, in an order
// that differs from the one they are read in: a renamed key or two swapped
// sections give a wrong accessor.
const char kEverySetting[] =
    "[NestedInstaller]\r\n{N1},\"SUB.INI /qb\",ONEREBOOT\r\n{N2},OTHER.INI\r\n"
    "[ProductInformation]\r\n"
    "NTMsiInstaller=InstMsiW.exe /q\r\n"
    "9xMsiInstaller=InstMsiA.exe /q\r\n"
    "AllowNTServer=NO\r\n"
    "MsiVersion=2.0.2600\r\n"
    "NestedInstall={N0},NESTED.INI,NOUPDATE\r\n"
    "Platforms=9X:4.10,NT:5.0:1.0\r\n"
    "CheckRegKey=HKLM,Software\\Orvane,Key\r\n"
    "PackageName=Keepmark.msi\r\n"
    "[LaunchApplications]\r\n{L1},/tray\r\n{L2},/help\r\n"
    "[UpgradeConditions]\r\n{U1},1.0-1.9,REMOVE\r\n{U2},2.0,LEAVE\r\n"
    "[IncompatibleAppUninstall]\r\nUninstallMe1\r\nUninstallMe2\r\n"
    "[IncompatibleAppExit]\r\nExitFor1\r\nExitFor2\r\n"
    "[ShutdownApplication]\r\nKeepmarkWndClass,5000\r\nOtherWnd,100\r\n"
    "[PreviousVersionUninstall]\r\n{P1}\r\n{P2}\r\n"
    "[ProductFeatures]\r\nCore\r\nTools\r\n";

TEST(SetupData, EveryKeyAndListSection) {
    ScratchFolder scratch;
    scratch.Write("SETUP.INI", kEverySetting);
    CSetupData data;
    ASSERT_TRUE(data.Load(scratch.Folder(), "SETUP.INI"));
    // Each pair holds the expected value first and the accessor's result second.
    const std::pair<std::string, std::string> values[] = {
        {"Keepmark.msi", data.GetPackageName()},
        {"HKLM,Software\\Orvane,Key", data.GetCheckRegKey()},
        {"9X:4.10,NT:5.0:1.0", data.GetPlatforms()},
        {"{N0},NESTED.INI,NOUPDATE", data.GetNestedInstall()},
        {"2.0.2600", data.GetMsiVersion()},
        {"NO", data.GetAllowNTServer()},
        {"InstMsiA.exe /q", data.Get9xMsiInstaller()},
        {"InstMsiW.exe /q", data.GetNTMsiInstaller()},
    };
    for (const auto& v : values) EXPECT_EQ(v.first, v.second);
    using List = CSetupData::List;
    const std::pair<List, List> lists[] = {
        {{"Core", "Tools"}, data.GetProductFeatures()},
        {{"{P1}", "{P2}"}, data.GetPreviousVersionUninstall()},
        {{"KeepmarkWndClass,5000", "OtherWnd,100"}, data.GetShutdownApplication()},
        {{"ExitFor1", "ExitFor2"}, data.GetIncompatibleAppExit()},
        {{"UninstallMe1", "UninstallMe2"}, data.GetIncompatibleAppUninstall()},
        {{"{U1},1.0-1.9,REMOVE", "{U2},2.0,LEAVE"}, data.GetUpgradeConditions()},
        {{"{L1},/tray", "{L2},/help"}, data.GetLaunchApplications()},
        {{"{N1},\"SUB.INI /qb\",ONEREBOOT", "{N2},OTHER.INI"}, data.GetNestedInstaller()},
    };
    for (const auto& l : lists) EXPECT_EQ(l.first, l.second);
}

TEST(SetupData, UpgradeRemovalsJoinThePreviousVersions) {
    ScratchFolder scratch;
    scratch.Write("SETUP.INI", kEverySetting);
    CSetupData data;
    // Adding before any load raises at location 24, as the accessors do.
    EXPECT_EQ(24, CatchInternalError([&] { data.AddPreviousVersionUninstall("{U1}"); }).location);
    ASSERT_TRUE(data.Load(scratch.Folder(), "SETUP.INI"));
    // Only conditions whose action removes the old product are added: {U1} (REMOVE) joins and {U2}
    // (LEAVE) does not, after the two entries read from the file.
    for (const std::string& entry : data.GetUpgradeConditions()) {
        const UpgradeCondition condition = ParseUpgradeCondition(entry);
        if (condition.RemovesOldProduct()) data.AddPreviousVersionUninstall(condition.uninstallKey);
    }
    EXPECT_EQ((CSetupData::List{"{P1}", "{P2}", "{U1}"}), data.GetPreviousVersionUninstall());
    // A new load starts from the file again.
    ASSERT_TRUE(data.Load(scratch.Folder(), "SETUP.INI"));
    EXPECT_EQ((CSetupData::List{"{P1}", "{P2}"}), data.GetPreviousVersionUninstall());
}

// Every failure raises at location 1 with the case's HRESULT; both missing-section cases share one
// HRESULT, so the value alone does not say which section is missing.
TEST(SetupData, LoadFailuresAreInternalErrors) {
    const struct {
        const char* what;
        const char* content;  // nullptr: no file
        std::uint32_t hr;
    } cases[] = {
        {"no file", nullptr, 2},
        {"broken INI", "[]\r\n", 13},
        {"no [ProductInformation]", "[ProductFeatures]\r\n", 0x80040065},
        {"no PackageName", "[ProductInformation]\r\nPackage=x\r\n[ProductFeatures]\r\n", 0x80040066},
        {"no [ProductFeatures]", "[ProductInformation]\r\nPackageName=x.msi\r\n", 0x80040065},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        if (c.content) scratch.Write("SETUP.INI", c.content);
        LogRecorder log;
        ReportRecorder reporter;
        CSetupData data;
        // The error is both reported (once, with the same HRESULT) and thrown, and leaves the
        // object unloaded.
        const InternalError e = CatchInternalError([&] { data.Load(scratch.Folder(), "SETUP.INI"); });
        EXPECT_EQ(1, e.location) << c.what;
        EXPECT_EQ(c.hr, e.hr) << c.what;
        ASSERT_EQ(1u, reporter.reports.size()) << c.what;
        EXPECT_EQ(c.hr, reporter.reports[0].hr);
        EXPECT_FALSE(data.IsLoaded());
        // A failed load leaves nothing to read.
        const InternalError use = CatchInternalError([&] { data.GetPackageName(); });
        // Reading after a failed load fails exactly like reading before any load.
        EXPECT_EQ(24, use.location);
        EXPECT_EQ(0x80070005u, use.hr);
    }

    // The reader's message reaches the log.
    ScratchFolder scratch;
    LogRecorder log;
    CSetupData data;
    CatchInternalError([&] { data.Load(scratch.Folder(), "SETUP.INI"); });
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ("Call to CTCharStream::OpenStream( " + scratch.Folder() + "SETUP.INI ) failed.", log.lines[1]);
}

// Four accessors stand for all of them: on a never-loaded object each raises at location 24 with
// 0x80070005.
TEST(SetupData, EveryAccessorNeedsALoad) {
    const CSetupData data;
    const std::function<void()> accessors[] = {
        [&] { data.GetFolder(); }, [&] { data.GetMsiVersion(); }, [&] { data.GetProductFeatures(); },
        [&] { data.GetShutdownApplication(); },
    };
    for (const auto& accessor : accessors) {
        const InternalError e = CatchInternalError(accessor);
        EXPECT_EQ(24, e.location);
        EXPECT_EQ(0x80070005u, e.hr);
    }
}

TEST(InternalError, ReportsWithTheStoredOwnerThenThrows) {
    ReportRecorder reporter;
    int window = 0;
    RaiseInternalError(0, 0, &window);  // only stores the owner
    EXPECT_TRUE(reporter.reports.empty());
    // The location passed in is cut to its low 16 bits, 0x10017 giving 0x17, while the HRESULT
    // passes through unchanged.
    const InternalError e = CatchInternalError([] { RaiseInternalError(0x10017, 0x80004003); });
    EXPECT_EQ(0x17, e.location);  // the low 16 bits
    EXPECT_EQ(0x80004003u, e.hr);
    ASSERT_EQ(1u, reporter.reports.size());
    EXPECT_EQ(&window, reporter.reports[0].owner);
    // Clears the stored owner, so later reports in this run do not carry the address of this
    // test's local.
    RaiseInternalError(0, 0, nullptr);
}

// A value asks for the log when one of its comma-separated words is LOG in any case, trimmed of
// spaces and quotes; a word merely containing LOG, such as CATALOG or NOLOG, does not count.
TEST(SetupLog, OvsetupAsksForTheLog) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {
        {"LOG", true},        {"log", true},        {"debug, Log", true}, {"\"LOG\"", true},
        {"LOGGING", false},   {"", false},          {"CATALOG", false},   {"NOLOG,x", false},
        {"a\"b,LOG", false},  // the scan ends at a word that does not split
        {"LOG,a\"b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.on, LoggingRequested(c.value)) << c.value;
}

TEST(SetupEntries, SplitIntoFields) {
    // One ShutdownEntry is reused across cases, so each parse must reset all four numbers: after
    // the first case sets 273, the third still expects 0.
    ShutdownEntry shutdown;
    const struct {
        const char* entry;
        bool ok;
        const char* windowClass;
        std::int32_t numbers[4];
    } shutdowns[] = {
        {"KeepmarkWndClass,5000,273,32771,0", true, "KeepmarkWndClass", {5000, 273, 32771, 0}},
        {"\"Class, with comma\",100", true, "Class, with comma", {100, 0, 0, 0}},
        {"Cls,100,x,7,8", true, "Cls", {100, 0, 0, 0}},  // reading stops at the first non-integer
        {"Cls,,5", true, "Cls", {0, 0, 0, 0}},
        {",5", false, "", {0, 0, 0, 0}},
        {"a\"b,5", false, "", {0, 0, 0, 0}},
    };
    // "Cls,,5" shows an empty field ends the reading like a non-integer, leaving every number 0;
    // an empty or unsplittable class name fails the whole entry.
    for (const auto& c : shutdowns) {
        EXPECT_EQ(c.ok, ParseShutdownEntry(c.entry, shutdown)) << c.entry;
        // A failed parse makes no promise about the fields, so they are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(c.windowClass, shutdown.windowClass);
        const std::int32_t got[] = {shutdown.timeout, shutdown.message, shutdown.commandId, shutdown.lParam};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.numbers[i], got[i]) << c.entry << " field " << i;
    }

    // Five fields in order; quotes around a field are removed, but the action keeps the case it
    // was written in.
    const UpgradeCondition upgrade = ParseUpgradeCondition("{1234},\"1.0-1.9;3\",remove,~ABC,Orvane\\Keepmark");
    EXPECT_EQ("{1234}", upgrade.uninstallKey);
    EXPECT_EQ("1.0-1.9;3", upgrade.versionRanges);
    EXPECT_EQ("remove", upgrade.action);
    EXPECT_EQ("~ABC", upgrade.oemList);
    EXPECT_EQ("Orvane\\Keepmark", upgrade.oemRegistryKey);

    // An unknown action parses; it is an error only where it is acted on.
    const struct {
        const char* entry;
        bool remove;
        std::uint32_t hr;  // 0: no error
    } actions[] = {
        {"{1234},1.0,Remove", true, 0}, {"{1234},1.0,LEAVE", false, 0}, {"{1234}", false, 0},
        {"{1234},1.0,\"leave\"", false, 0}, {"{1234},1.0,DELETE", false, 0x8004006C},
    };
    // Actions compare without regard to case or quotes, and a missing action means no removal;
    // only an unknown action raises, at location 25 with 0x8004006C.
    for (const auto& a : actions) {
        const UpgradeCondition condition = ParseUpgradeCondition(a.entry);
        // Starts as the opposite of the expected answer, so a call that never assigns fails the
        // check.
        bool remove = !a.remove;
        const InternalError e = CatchInternalError([&] { remove = condition.RemovesOldProduct(); });
        EXPECT_EQ(a.hr, e.hr) << a.entry;
        if (a.hr) {
            EXPECT_EQ(25, e.location) << a.entry;
        } else {
            EXPECT_EQ(a.remove, remove) << a.entry;
        }
    }

    const struct {
        std::function<void()> parse;
        unsigned location;
        std::uint32_t hr;
    } failures[] = {
        {[] { ParseUpgradeCondition("{1234},1\"0"); }, 25, 0x8004006B},
        {[] { ParseLaunchEntry("{C0DE},\"open"); }, 26, 0x80070057},
    };
    for (const auto& f : failures) {
        const InternalError e = CatchInternalError(f.parse);
        EXPECT_EQ(f.location, e.location);
        EXPECT_EQ(f.hr, e.hr);
    }
    // Quotes around the launch arguments are removed, keeping the space inside them.
    const LaunchEntry launch = ParseLaunchEntry("{C0DE},\"/start /min\"");
    EXPECT_EQ("{C0DE}", launch.componentCode);
    EXPECT_EQ("/start /min", launch.arguments);

    // No nested entry is rejected: a field that does not split is kept as
    // written up to the next comma, and the fields after it still count.
    const struct {
        const char* entry;
        const char* productCode;
        const char* arguments;
        bool oneReboot, noUpdate;
    } nested[] = {
        {"{ABCD},\"TOOLS.INI /qb\",oneReboot|other|NOUPDATE", "{ABCD}", "TOOLS.INI /qb", true, true},
        {"{ABCD},X.INI,\"a\"\"b|NOUPDATE\"", "{ABCD}", "X.INI", false, false},  // the scan stops at a bad word
        {"{AB\"CD},X.INI,NOUPDATE", "{AB\"CD}", "X.INI", false, true},
        {"{ABCD},\"X.INI /qb", "{ABCD}", "\"X.INI /qb", false, false},
        {"{ABCD},X.INI \"/qb\",ONEREBOOT", "{ABCD}", "X.INI \"/qb\"", true, false},
        {"{ABCD},X.INI,NOUPDATE|x\"y|ONEREBOOT", "{ABCD}", "X.INI", false, true},
        {"{ABCD}", "{ABCD}", "", false, false},
    };
    // Flags are split on "|" and matched in any case: "oneReboot" counts, a flag after a bad word
    // is never seen, and a flag before it still is.
    for (const auto& n : nested) {
        const NestedInstallEntry entry = ParseNestedInstallEntry(n.entry);
        EXPECT_EQ(n.productCode, entry.productCode) << n.entry;
        EXPECT_EQ(n.arguments, entry.arguments) << n.entry;
        EXPECT_EQ(n.oneReboot, entry.oneReboot) << n.entry;
        EXPECT_EQ(n.noUpdate, entry.noUpdate) << n.entry;
    }
}

}  // namespace
