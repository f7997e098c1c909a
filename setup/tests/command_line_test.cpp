/*
 * Tests CSetupCommandLine against setup descriptions written into a scratch folder. Table-driven
 * cases parse an argument string and check what the emitters pass to MSIEXEC, which description
 * and package were loaded, and the source folder. Further cases check that a refusal resets
 * everything, and they check the reboot kinds. They also check that the quiet and restart
 * decisions match with and without a description, how the process command line yields its
 * arguments, the internal errors Parse raises, and which folders count as setup's own temporary
 * copy.
 */
#include "setup/core/command_line.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// The smallest description the tests load. The %s is a marker that SetupIni replaces, not a printf
// format.
const char kMinimalIni[] = "[ProductInformation]\r\nPackageName=%s\r\n[ProductFeatures]\r\n";

std::string SetupIni(const std::string& package) {
    std::string text = kMinimalIni;
    // kMinimalIni holds exactly one %s, so find never answers npos here. For example, "main.msi"
    // yields PackageName=main.msi.
    return text.replace(text.find("%s"), 2, package);
}

// Everything the emitters give, in the order setup passes it to MSIEXEC.
std::string Emitted(const CSetupCommandLine& line) {
    std::string command;
    line.AppendModeSwitches(command);
    line.AppendMsiexecOptions(command);
    line.AppendCopyState(command);
    // Every emitted piece begins with a space, as in " /qn". A parse that emits nothing therefore
    // leaves the command empty, which the refusal and Reset checks compare against.
    return command;
}

// SetUp writes three descriptions before each test, each naming a different package, so a case can
// tell which one was loaded. One of them has a space in its file name.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.Write("SETUP.INI", SetupIni("main.msi"));
        scratch_.Write("OTHER.INI", SetupIni("other.msi"));
        scratch_.Write("My Setup.ini", SetupIni("spaced.msi"));
    }
    ScratchFolder scratch_;
};

TEST_F(CommandLineTest, ParsesIntoTheModel) {
    // Traced rows: a bare "/q" becomes " /qn" and "/QN+" is lower-cased. "/a ... /p ..." is
    // reordered to /p first. "prop=1 B" puts the stray word first and upper-cases the property
    // name, keeping the value as given. Spaces around "=" vanish. A leading word naming an
    // existing .ini chooses that description; otherwise SETUP.INI is loaded.
    const struct {
        const char* arguments;
        const char* emitted;
        const char* setupFile;
        const char* package;  // the loaded PackageName
    } cases[] = {
        {"", "", "SETUP.INI", "main.msi"},
        {"   ", "", "SETUP.INI", "main.msi"},
        {"OTHER.INI /qn", " /qn", "OTHER.INI", "other.msi"},
        {"\"My Setup.ini\"", "", "My Setup.ini", "spaced.msi"},
        {"/qb-", " /qb-", "SETUP.INI", "main.msi"},
        {"/QN+", " /qn+", "SETUP.INI", "main.msi"},
        {"/q", " /qn", "SETUP.INI", "main.msi"},
        {"/qR", " /qr", "SETUP.INI", "main.msi"},
        {"/i \"C:\\My Files\\p.msi\" /qb", " /I \"C:\\My Files\\p.msi\" /qb", "SETUP.INI", "main.msi"},
        {"/fomus p.msi", " /fomus p.msi", "SETUP.INI", "main.msi"},
        {"/X p.msi", " /x p.msi", "SETUP.INI", "main.msi"},
        {"/a admin.msi", " /a admin.msi", "SETUP.INI", "main.msi"},
        {"/p fix.msp", " /p fix.msp", "SETUP.INI", "main.msi"},
        {"/p fix.msp /a admin.msi", " /p fix.msp /a admin.msi", "SETUP.INI", "main.msi"},
        {"/a admin.msi /p fix.msp", " /p fix.msp /a admin.msi", "SETUP.INI", "main.msi"},
        {"/jm p.msi /t t.mst", " /jm p.msi /t t.mst", "SETUP.INI", "main.msi"},
        {"/g 1033 /ju p.msi", " /ju p.msi /g 1033", "SETUP.INI", "main.msi"},
        {"/lv* setup.log /m s.mif", " /Lv* setup.log /m s.mif", "SETUP.INI", "main.msi"},
        {"/b /qn /cx", " /qn /b /cx", "SETUP.INI", "main.msi"},  // unknown letters pass on
        {"/? /h", "", "SETUP.INI", "main.msi"},
        {"/~-", " /~-", "SETUP.INI", "main.msi"},
        {"prop=1 B", " B PROP=1", "SETUP.INI", "main.msi"},
        {"OTHER.INI TARGETDIR = \"C:\\K M\"", " TARGETDIR=\"C:\\K M\"", "OTHER.INI", "other.msi"},
        {"OTHER.INI Name =Value", " NAME=Value", "OTHER.INI", "other.msi"},
        {"OTHER.INI A= 1", " A=1", "OTHER.INI", "other.msi"},
        // A word without "=" not followed by "=...": passed on, and the next
        // word read again for what it is.
        {"OTHER.INI word next A=1", " word next A=1", "OTHER.INI", "other.msi"},
        {"OTHER.INI word /qn", " /qn word", "OTHER.INI", "other.msi"},
        {"OTHER.INI word NAME =v", " word NAME=v", "OTHER.INI", "other.msi"},
        {"REBOOT=ReallySuppress", " REBOOT=ReallySuppress", "SETUP.INI", "main.msi"},
        {"REBOOT=\"\"", " REBOOT=\"\"", "SETUP.INI", "main.msi"},
        {"/i p.msi REINSTALLMODE=vomus", " /I p.msi REINSTALLMODE=vomus", "SETUP.INI", "main.msi"},
    };
    for (const auto& c : cases) {
        CSetupCommandLine line;
        // No temp folder is passed, and the source folder must come back exactly as given.
        ASSERT_TRUE(line.Parse(scratch_.Folder().c_str(), c.arguments, nullptr)) << c.arguments;
        EXPECT_EQ(c.emitted, Emitted(line)) << c.arguments;
        EXPECT_EQ(c.setupFile, line.GetSetupFileName()) << c.arguments;
        EXPECT_EQ(c.package, line.GetSetupData().GetPackageName()) << c.arguments;
        EXPECT_EQ(scratch_.Folder(), line.GetSourceFolder());
    }
}

TEST_F(CommandLineTest, RefusesAndResets) {
    // Refused cases include unknown UI letters, a switch missing its argument, two modes, repeated
    // /l or /~-, /g outside /j, /m with /j or /p, a property without value, and conflicting or
    // unknown REBOOT values. Note that /y and /Z are refused while /b and /cx pass on.
    const char* const cases[] = {
        "/qx",
        "/qbb",
        "/i",
        "/x old.msi /i new.msi",
        "/p fix.msp /a a.msi /a b.msi",
        "/g 1033 /i p.msi",
        "/g 1033 /t t.mst",
        "/m s.mif /j p.msi",
        "/j p.msi /m s.mif",
        "/m s.mif /p fix.msp",
        "/l a.log /l b.log",
        "/l",
        "/y",
        "/Z",
        "/",
        "/~x",
        "/~- /~-",
        "OTHER.INI A=",
        "OTHER.INI A =",
        "REBOOT=S reboot=F",
        "REBOOT=Maybe",
        "/f p.msi REINSTALLMODE=vomus",
    };
    for (const char* arguments : cases) {
        CSetupCommandLine line;
        EXPECT_FALSE(line.Parse(scratch_.Folder().c_str(), arguments, nullptr)) << arguments;
        // A refusal resets everything, the loaded setup description too.
        EXPECT_EQ("", Emitted(line)) << arguments;
        EXPECT_EQ("", line.GetSourceFolder());
        EXPECT_EQ("", line.GetSetupFileName());
        // Location 24 shows the description is really unloaded after a refusal, not merely hidden.
        EXPECT_EQ(24, CatchInternalError([&] { line.GetSetupData().GetPackageName(); }).location);
    }
}

TEST_F(CommandLineTest, RebootKinds) {
    // REBOOT takes a full word or its first letter in any case, with or without spaces around "=".
    // REBOOT="" gives kRebootEmpty, and no REBOOT at all gives kRebootNone.
    const struct {
        const char* arguments;
        int kind;
    } cases[] = {
        {"/qn", CSetupCommandLine::kRebootNone},
        {"REBOOT=Force", CSetupCommandLine::kRebootForce},
        {"reboot=f", CSetupCommandLine::kRebootForce},
        {"REBOOT=S", CSetupCommandLine::kRebootSuppress},
        {"Reboot=suppress", CSetupCommandLine::kRebootSuppress},
        {"REBOOT=R", CSetupCommandLine::kRebootReallySuppress},
        {"OTHER.INI REBOOT = ReallySuppress", CSetupCommandLine::kRebootReallySuppress},
        {"REBOOT=\"\"", CSetupCommandLine::kRebootEmpty},
    };
    for (const auto& c : cases) {
        CSetupCommandLine line;
        ASSERT_TRUE(line.Parse(scratch_.Folder().c_str(), c.arguments, nullptr)) << c.arguments;
        EXPECT_EQ(c.kind, line.GetRebootKind()) << c.arguments;
    }
}

// The questions the run's quiet and restart decisions ask, answered alike
// with and without the setup description.
TEST_F(CommandLineTest, QuietAndRestartDecisions) {
    // For example, "/qn+" is silent but still asks before restarting, "/qb-" restarts unasked
    // without being silent, and "/qb" asks questions yet restarts unasked. "/q" inside a path, a
    // value or a log name sets no level. "XREBOOT" is not REBOOT.
    const struct {
        const char* arguments;
        bool asksNoQuestions;
        bool silent;
        bool restartsWithoutAsking;
        bool suppressesReboot;
    } cases[] = {
        {"", false, false, false, false},
        {"/q", true, true, true, false},
        {"/QN", true, true, true, false},
        {"/qn+", true, true, false, false},
        {"/qb-", true, false, true, false},
        {"/qb", false, false, true, false},
        {"/qb+", false, false, false, false},
        {"/qr", false, false, false, false},
        {"/qf", false, false, false, false},
        {"TARGETDIR=C:/Quarterly", false, false, false, false},
        {"OTHER.INI DIR=/qn /qf", false, false, false, false},
        {"/l /q.log", false, false, false, false},
        {"/qn /qf", false, false, false, false},  // the last UI level counts
        {"/qf /qb-", true, false, true, false},
        {"/qn /y", false, false, false, false},   // refused: nothing holds
        {"REBOOT=reallysuppress", false, false, false, true},
        {"reboot=S", false, false, false, true},
        {"OTHER.INI Reboot = r /qn", true, true, true, true},
        {"REBOOT=Force", false, false, false, false},
        {"REBOOT=\"\"", false, false, false, false},
        {"XREBOOT=S", false, false, false, false},
    };
    for (const auto& c : cases) {
        CSetupCommandLine parsed, switches;
        parsed.Parse(scratch_.Folder().c_str(), c.arguments, nullptr);
        switches.ParseWithoutSetupData(c.arguments);
        // Both parses must agree, so these decisions hang on the switches alone, never on the
        // loaded description.
        for (const CSetupCommandLine* line : {&parsed, &switches}) {
            EXPECT_EQ(c.asksNoQuestions, line->AsksNoQuestions()) << c.arguments;
            EXPECT_EQ(c.silent, line->IsSilentRun()) << c.arguments;
            EXPECT_EQ(c.restartsWithoutAsking, line->RestartsWithoutAsking()) << c.arguments;
            EXPECT_EQ(c.suppressesReboot, line->SuppressesReboot()) << c.arguments;
        }
    }
}

// How setup reads its own process command line before anything is loaded.
TEST(ProcessCommandLine, OnlyTheArgumentsCount) {
    // ArgumentsOf drops the first word, quoted or not, and keeps the rest verbatim, so "/qn" in
    // the program's path never counts. An unopened closing quote on the program takes the whole
    // line. An unclosed quote in the arguments leaves the run not silent even with /qn.
    const struct {
        const char* commandLine;
        const char* arguments;
        bool silent;
    } cases[] = {
        {"setup.exe /qn", "/qn", true},
        {"\"C:/q/Key Mark/setup.exe\" /qb", "/qb", false},
        {"C:/qn/setup.exe", "", false},
        {"\"C:/qn/setup.exe", "", false},  // the program word does not split
        {"setup.exe /qn \"unclosed", "/qn \"unclosed", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.arguments, ArgumentsOf(c.commandLine)) << c.commandLine;
        CSetupCommandLine line;
        line.ParseWithoutSetupData(ArgumentsOf(c.commandLine).c_str());  // raises nothing
        EXPECT_EQ(c.silent, line.IsSilentRun()) << c.commandLine;
    }
}

TEST_F(CommandLineTest, Getters) {
    CSetupCommandLine line;
    ASSERT_TRUE(line.Parse(scratch_.Folder().c_str(), "/i p.msi REINSTALLMODE=vomus REBOOT=r /qb+", nullptr));
    EXPECT_EQ(CSetupCommandLine::kModeInstall, line.GetInstallMode());
    // A trailing "+" on /qb selects the modal basic level, and a missing /~ leaves the copy state
    // kCopyNone.
    EXPECT_EQ(CSetupCommandLine::kUiBasicModal, line.GetUiLevel());
    EXPECT_EQ("vomus", line.GetReinstallMode());
    EXPECT_EQ(CSetupCommandLine::kRebootReallySuppress, line.GetRebootKind());
    EXPECT_EQ(CSetupCommandLine::kCopyNone, line.GetCopyState());

    // Moving the source folder repoints the loaded description too, as GetFolder then shows. The
    // state kCopyCopied emits " /~".
    line.SetSourceFolder("C:\\TEMP\\ODSK0A0B\\");
    line.SetCopyState(CSetupCommandLine::kCopyCopied);
    EXPECT_EQ("C:\\TEMP\\ODSK0A0B\\", line.GetSetupData().GetFolder());
    std::string copy;
    line.AppendCopyState(copy);
    EXPECT_EQ(" /~", copy);

    line.Reset();
    EXPECT_EQ(CSetupCommandLine::kModeNone, line.GetInstallMode());
    EXPECT_EQ("", Emitted(line));
    EXPECT_FALSE(line.GetSetupData().IsLoaded());
}

TEST_F(CommandLineTest, InternalErrorsOfParse) {
    const std::string scratch = scratch_.Folder();
    // Null arguments and an empty or null folder raise location 23 with the same HRESULT, and an
    // unclosed quote raises location 23 with another. A missing named description passes on the
    // loader's error. The source folder stays empty in every case.
    const struct {
        const char* folder;
        const char* arguments;
        unsigned location;
        std::uint32_t hr;
    } cases[] = {
        {scratch.c_str(), nullptr, 23, 0x80004003},
        {"", "/qn", 23, 0x80004003},
        {nullptr, "/qn", 23, 0x80004003},
        {scratch.c_str(), "/i \"unclosed", 23, 0x8004006B},
        {scratch.c_str(), "MISSING.INI", 1, 2},  // the loader's own error
    };
    for (const auto& c : cases) {
        CSetupCommandLine line;
        const InternalError e = CatchInternalError([&] { line.Parse(c.folder, c.arguments, nullptr); });
        EXPECT_EQ(c.location, e.location) << (c.arguments ? c.arguments : "(none)");
        EXPECT_EQ(c.hr, e.hr) << (c.arguments ? c.arguments : "(none)");
        EXPECT_EQ("", line.GetSourceFolder());
    }
}

TEST(SetupTempCopy, OnlySetupsOwnCopiesQualify) {
    // A folder qualifies only as temp followed by ODSK and exactly four hexadecimal digits,
    // compared without case and with or without a trailing backslash. "C:\TEMPX" shows the match
    // is on whole path parts, not a text prefix, and an empty temp or folder never qualifies.
    const struct {
        const char* folder;
        const char* temp;
        bool copy;
    } cases[] = {
        {"C:\\TEMP\\ODSK1A2B\\", "C:\\TEMP\\", true},
        {"c:\\temp\\odsk1a2b", "C:\\TEMP", true},
        {"C:\\TEMP\\ODSK1A2G\\", "C:\\TEMP\\", false},       // not hexadecimal
        {"C:\\TEMP\\ODSK1A2\\", "C:\\TEMP\\", false},
        {"C:\\TEMP\\ODSK1A2B3\\", "C:\\TEMP\\", false},
        {"C:\\TEMP\\ODSK1A2B\\SUB\\", "C:\\TEMP\\", false},
        {"C:\\TEMP\\X\\ODSK1A2B\\", "C:\\TEMP\\", false},
        {"C:\\TEMP\\", "C:\\TEMP\\", false},
        {"D:\\SETUP\\", "C:\\TEMP\\", false},
        {"C:\\TEMPX\\ODSK1234\\", "C:\\TEMP", false},
        {"C:\\TEMP\\ODSK1234\\", "", false},
        {"", "C:\\TEMP\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.copy, IsSetupTempCopy(c.folder, c.temp)) << c.folder << " in " << c.temp;
}

TEST_F(CommandLineTest, TildeOwnsOnlySetupsTemporaryCopy) {
    // With /~, Parse keeps kCopyCopied only for an ODSKxxxx folder directly in the given temp
    // folder. From any other source it logs one extra line and records kCopyFailed, so the real
    // source is never taken for a removable copy.
    std::filesystem::create_directory(scratch_.Root() / "ODSK00FF");
    scratch_.Write("ODSK00FF/SETUP.INI", SetupIni("copy.msi"));
    // Appends the scratch folder's own trailing separator.
    const std::string copyFolder = scratch_.Path("ODSK00FF") + scratch_.Folder().back();

    const struct {
        std::string folder;
        int state;
        size_t logLines;  // besides the loader's line
    } cases[] = {
        {copyFolder, CSetupCommandLine::kCopyCopied, 0},
        {scratch_.Folder(), CSetupCommandLine::kCopyFailed, 1},  // the real source: never removed
    };
    for (const auto& c : cases) {
        LogRecorder log;
        CSetupCommandLine line;
        ASSERT_TRUE(line.Parse(c.folder.c_str(), "/qb /~", scratch_.Folder().c_str()));
        EXPECT_EQ(c.state, line.GetCopyState()) << c.folder;
        EXPECT_EQ(1 + c.logLines, log.lines.size()) << c.folder;
    }
    CSetupCommandLine line;
    ASSERT_TRUE(line.Parse(scratch_.Folder().c_str(), "/~-", scratch_.Folder().c_str()));
    EXPECT_EQ(CSetupCommandLine::kCopyFailed, line.GetCopyState());
}

}  // namespace
