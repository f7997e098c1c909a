// setup's restart, process and file functions under Wine: real child
// processes, real files and the prefix's registry and WININIT.INI; the
// restart itself through the recorder seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "setup/core/command_line.h"
#include "setup/platform.h"
#include "setup/restart.h"
#include "setup/core/run_status.h"
#include "setup/setup_files.h"
#include "setup/setup_log_file.h"
#include "test_files.h"
#include "win32/handle.h"
#include "win32/sync.h"

namespace {

bool Logged(const LogRecorder& log, const std::string& line) {
    return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
}

// The child program beside this test.
win::Handle StartChild(unsigned code, unsigned sleepMs = 0) {
    // Builds the command from this test's own folder. For example, "C:\t\tests.exe" with code 3010
    // gives "\"C:\t\setup_child.exe\" 3010 0". The buffer passed to CreateProcessA must be
    // writable, which is why &command[0] is used.
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = self;
    command = "\"" + command.substr(0, command.find_last_of('\\') + 1) + "setup_child.exe\" " + std::to_string(code) +
              " " + std::to_string(sleepMs);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info))
        return win::Handle();
    ::CloseHandle(info.hThread);
    return win::Handle(info.hProcess);
}

// Exit codes are logged as eight hex digits (3010 is 00000BC2). 3010 and 1641 mean a restart. So
// does 0x70669, whose low word 0x0669 is 1641. 1603 does not, and it is passed back through
// `code`.
TEST(WaitForLaunchedProcess, ExitCodes) {
    const struct {
        unsigned code;
        bool restart;
        const char* logged;
    } cases[] = {
        {0, false, "Process completed with exit code: 00000000"},
        {3010, true, "Process completed with exit code: 00000BC2"},
        {1641, true, "Process completed with exit code: 00000669"},
        {0x70669, true, "Process completed with exit code: 00070669"},
        {1603, false, "Process completed with exit code: 00000643"},  // kept for the caller
    };
    // The event is never set in this loop, so only the child's exit code decides. WaitResult 0 is
    // the process handle's slot in the wait.
    win::Event endSession;
    for (const auto& c : cases) {
        LogRecorder log;
        win::Handle child = StartChild(c.code);
        ASSERT_TRUE(child.valid());
        // Preset to 12345 so that each expectation proves the code was written.
        DWORD code = 12345;
        EXPECT_EQ(c.restart, WaitForLaunchedProcess(child.get(), endSession.get(), false, &code)) << c.code;
        EXPECT_EQ(c.code, code);
        EXPECT_TRUE(Logged(log, c.logged)) << c.code;
        EXPECT_EQ(c.restart, Logged(log, "Reboot detected immediatedly. WaitResult = 00000000")) << c.code;
        EXPECT_EQ(!c.restart, Logged(log, "No reboot detected, continuing...")) << c.code;
    }

    // No place for the code: a failing child ends the run with its code.
    win::Handle child = StartChild(1603);
    // With no place for the exit code, a nonzero code is thrown as a SetupStatus carrying it,
    // while a child that exits with 0 simply answers false.
    try {
        WaitForLaunchedProcess(child.get(), nullptr, false, nullptr);
        ADD_FAILURE() << "no status thrown";
    } catch (const SetupStatus& status) {
        EXPECT_EQ(1603u, status.code);
    }
    child = StartChild(0);
    EXPECT_FALSE(WaitForLaunchedProcess(child.get(), nullptr, false, nullptr));
}

TEST(WaitForLaunchedProcess, EndSessionBeforeTheChildEnds) {
    LogRecorder log;
    win::Handle child = StartChild(0, 60000);
    // The manual-reset event is already set while the child sleeps for a minute, so the wait ends
    // on slot 1, the event. The exit code is left untouched.
    win::Event endSession(win::Event::Manual, true);
    DWORD code = 12345;
    EXPECT_TRUE(WaitForLaunchedProcess(child.get(), endSession.get(), false, &code));
    EXPECT_TRUE(Logged(log, "Reboot detected immediatedly. WaitResult = 00000001"));
    EXPECT_EQ(12345u, code);
    ::TerminateProcess(child.get(), 0);
}

// With the probe on, a process that has already ended is followed by a wait of up to five seconds
// for the end-session event. The thread sets the event after 300 ms, inside that window.
TEST(WaitForLaunchedProcess, FiveSecondProbe) {
    {
        LogRecorder log;
        win::Event endSession;
        win::Handle child = StartChild(0);
        ASSERT_TRUE(child.valid());
        // Ended before the event comes, so that only the probe can see it.
        ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.get(), 30000));
        win::Thread later([&] {
            ::Sleep(300);
            endSession.set();
        });
        EXPECT_TRUE(WaitForLaunchedProcess(child.get(), endSession.get(), true, nullptr));
        EXPECT_TRUE(Logged(log, "Waiting five seconds for reboot!"));
        EXPECT_TRUE(Logged(log, "Reboot detected! WaitResult = 00000000"));
    }
    // A quiet probe runs out (a short one here; the product waits five seconds).
    LogRecorder log;
    win::Event quiet;
    // The last argument shortens the probe to 200 ms. The event is never set, so the probe runs
    // out and the call answers false with exactly these two lines.
    EXPECT_FALSE(WaitForLaunchedProcess(nullptr, quiet.get(), true, nullptr, 200));
    EXPECT_EQ((std::vector<std::string>{"Waiting five seconds for reboot!", "No reboot detected, continuing..."}),
              log.lines);
}

// Installs itself as the restart seam for its lifetime and restores the previous seam when
// destroyed. It counts the calls it receives, and a nonzero `refuse` makes Restart fail with that
// error code.
class RestartRecorder : public SystemRestart {
public:
    RestartRecorder() : previous_(SetSystemRestart(this)) {}
    ~RestartRecorder() override { SetSystemRestart(previous_); }
    bool EnableShutdownPrivilege() override {
        ++privileges;
        return true;
    }
    bool Restart(DWORD& error) override {
        ++restarts;
        error = refuse;
        return refuse == 0;
    }
    int privileges = 0, restarts = 0;
    DWORD refuse = 0;

private:
    SystemRestart* previous_;
};

TEST(RebootThread, AsksForOneRestartThroughTheSeam) {
    // Called before the recorder is installed, so this is the real privilege request; no restart
    // is involved.
    EXPECT_TRUE(EnableShutdownPrivilege());  // the real one, harmless

    LogRecorder log;
    RestartRecorder restart;
    ASSERT_TRUE(StartRebootThread());
    ASSERT_TRUE(WaitForRebootThread(10000));
    // The reboot thread asks for the privilege once and for the restart once, both through the
    // recorder.
    EXPECT_EQ(1, restart.privileges);
    EXPECT_EQ(1, restart.restarts);
    EXPECT_EQ((std::vector<std::string>{"Initiating Reboot...", "Reboot initiated."}), log.lines);

    // Windows 9x has no privilege to ask for; a refusal is logged.
    log.lines.clear();
    // With the 9x platform the privilege is not asked for again (privileges stays 1). The refused
    // restart logs its error 1314, and "Reboot initiated." is still logged after it.
    SetPlatformIdForTesting(VER_PLATFORM_WIN32_WINDOWS);
    restart.refuse = ERROR_PRIVILEGE_NOT_HELD;
    RebootThread(nullptr);
    // Reset right after the call, so no later expectation or test runs with the 9x platform still
    // set.
    SetPlatformIdForTesting(0);
    EXPECT_EQ(1, restart.privileges);
    EXPECT_EQ((std::vector<std::string>{"Initiating Reboot...", "ExitWindowsEx() failed with error code: 1314",
                                        "Reboot initiated."}),
              log.lines);
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The tree holds read-only, hidden and system files, a subfolder, and a folder named .skip that
// CopyTree must leave out.
TEST(Trees, CopyAndDelete) {
    ScratchFolder scratch;
    const std::string src = scratch.Folder() + "src\\";
    const std::string dst = scratch.Folder() + "dst\\";
    for (const std::string& folder : {src, src + "sub\\", src + ".skip\\", dst}) ::CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* name : {"a.txt", "ro.txt", "hidden.txt", "system.txt", "sub\\deep.txt", ".skip\\x.txt"})
        WriteFile(src + name, name);
    ::SetFileAttributesA((src + "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesA((src + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA((src + "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);

    ASSERT_TRUE(CopyTree(src, dst));
    for (const char* name : {"a.txt", "ro.txt", "hidden.txt", "system.txt", "sub\\deep.txt"})
        EXPECT_TRUE(Exists(dst + name)) << name;
    EXPECT_FALSE(Exists(dst + ".skip"));
    // Every file now exists in dst, and because CopyTree does not overwrite, the second copy
    // fails.
    EXPECT_FALSE(CopyTree(src, dst));  // an existing file is not overwritten

    const DWORD readOnly = ::GetFileAttributesA((dst + "ro.txt").c_str());
    ASSERT_TRUE(readOnly & FILE_ATTRIBUTE_READONLY);
    LogRecorder log;
    // DeleteTree clears the read-only attribute before deleting and logs the old and new attribute
    // values. It empties dst but keeps dst itself.
    DeleteTree(dst);
    for (const char* name : {"a.txt", "ro.txt", "hidden.txt", "system.txt", "sub"}) EXPECT_FALSE(Exists(dst + name)) << name;
    EXPECT_TRUE(Exists(dst));  // the folder itself stays
    // Room for a full path plus the fixed text of the message.
    char line[MAX_PATH + 100];
    std::snprintf(line, sizeof line, "Resetting file attributes for \"%sro.txt\" from 0x%08X to 0x%08X", dst.c_str(),
                  static_cast<unsigned>(readOnly), static_cast<unsigned>(readOnly & ~FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(Logged(log, line)) << line;
}

TEST(Trees, NothingPastThePathLimit) {
    ScratchFolder scratch;
    const std::string src = scratch.Folder() + "s\\";
    ::CreateDirectoryA(src.c_str(), nullptr);
    // A destination so deep that a 12-character name ends at character 259.
    std::string dst = scratch.Folder();
    // Adds 51-character folder levels while the path is shorter than 187 characters. The padding
    // of 'e's then brings it to exactly 247 characters with the trailing backslash, so a
    // 12-character name gives 259, and 260 with the terminator still fits MAX_PATH.
    while (dst.size() < 259 - 12 - 60) {
        dst += std::string(50, 'd') + "\\";
        ::CreateDirectoryA(dst.c_str(), nullptr);
    }
    dst += std::string(259 - 12 - dst.size() - 1, 'e') + "\\";
    ASSERT_TRUE(::CreateDirectoryA(dst.c_str(), nullptr));
    ASSERT_EQ(259u - 12, dst.size());

    WriteFile(src + "fits-259.txt", "x");  // 12 characters: the path is 259 long
    ASSERT_TRUE(CopyTree(src, dst));
    EXPECT_TRUE(Exists(dst + "fits-259.txt"));
    EXPECT_EQ(259u, (dst + "fits-259.txt").size());

    // The 13-character name needs 260 characters before the terminator. The copy must refuse it
    // rather than truncate it.
    WriteFile(src + "over-260.txt1", "x");  // one more: no room for the terminator
    // Empties dst first, so the next CopyTree fails only because of the long name and not because
    // fits-259.txt already exists.
    DeleteTree(dst);
    LogRecorder log;
    EXPECT_FALSE(CopyTree(src, dst));
    EXPECT_TRUE(Logged(log, "Path too long to copy: \"" + src + "over-260.txt1\""));
    // The 12-character truncation of the name must not appear either.
    EXPECT_FALSE(Exists((dst + "over-260.txt").c_str()));  // not even cut to fit
}

// The current folder is set to a folder that holds a file. If DeleteTree("") deleted anything, it
// would be that file, so keep.txt must survive.
TEST(DeleteTree, AnEmptyNameDeletesNothing) {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string here = std::string(temp) + "km-deltree-cwd\\";
    ::CreateDirectoryA(here.c_str(), nullptr);
    WriteFile(here + "keep.txt", "x");
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryA(here.c_str()));
    DeleteTree("");
    ::SetCurrentDirectoryA(previous);
    EXPECT_TRUE(Exists(here + "keep.txt"));
    // Cleanup: the files are deleted by DeleteTree, and the emptied folder is then removed.
    DeleteTree(here);
    ::RemoveDirectoryA(here.c_str());
}

// The new folder must be one that IsSetupTempCopy recognises under the user's temp path.
TEST(CreateSetupTempDir, MakesOneOfSetupsCopies) {
    std::string folder;
    ASSERT_TRUE(CreateSetupTempDir(folder));
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    EXPECT_TRUE(IsSetupTempCopy(folder, temp)) << folder;
    EXPECT_TRUE(Exists(folder));
    ::RemoveDirectoryA(folder.c_str());
}

// Keeps a registry value or file as it was before the test and puts it back.
class PendingRenames {
public:
    static constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Session Manager";
    // Saves the value and whether it existed, so the destructor can put back exactly that state.
    PendingRenames() { had_ = Read(before_); }
    ~PendingRenames() {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        // before_ holds wchar_t, so the byte size is twice its length. Its terminators were read
        // with it, so the multi-string is written back unchanged.
        if (had_)
            ::RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(before_.data()), static_cast<DWORD>(before_.size() * 2));
        else
            ::RegDeleteValueA(key, "PendingFileRenameOperations");
        ::RegCloseKey(key);
    }
    static bool Read(std::wstring& value) {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        // The first query asks only for the size in bytes, and the second reads into a buffer of
        // size/2 wide characters.
        bool ok = ::RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            value.assign(size / 2, L'\0');
            ok = ::RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&value[0]), &size) == ERROR_SUCCESS;
        }
        ::RegCloseKey(key);
        return ok;
    }

private:
    std::wstring before_;
    bool had_ = false;
};

TEST(LogForDeletion, ThroughMoveFileExOnWindowsNT) {
    ScratchFolder scratch;
    const std::string path = scratch.Folder() + "locked.tmp";
    WriteFile(path, "x");
    PendingRenames keep;
    LogRecorder log;
    // On NT, LogForDeletion schedules the deletion through MoveFileEx, which records the path in
    // PendingFileRenameOperations. The guard restores that registry value afterwards.
    LogForDeletion(path);
    EXPECT_EQ((std::vector<std::string>{"Scheduled \"" + path + "\" for deletion using MoveFileEx()"}), log.lines);
    std::wstring pending;
    ASSERT_TRUE(PendingRenames::Read(pending));
    // The path is widened character by character, which gives the same text only for an ASCII
    // path.
    const std::wstring wide(path.begin(), path.end());
    EXPECT_NE(std::wstring::npos, pending.find(wide));
}

TEST(LogForDeletion, ThroughWininitOnWindows9x) {
    ScratchFolder scratch;
    const std::string path = scratch.Folder() + "locked.tmp";
    WriteFile(path, "x");
    char windows[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string wininit = std::string(windows) + "\\WININIT.INI";
    // The whole file is compared below, so an existing WININIT.INI would spoil the result and is
    // refused up front.
    ASSERT_FALSE(Exists(wininit)) << "a WININIT.INI left from elsewhere";

    LogRecorder log;
    SetPlatformIdForTesting(VER_PLATFORM_WIN32_WINDOWS);
    LogForDeletion(path);
    // Each call appends a NUL= line for the short path under the single [Rename] section.
    LogForDeletion(path);  // a second line joins the same section
    SetPlatformIdForTesting(0);

    char shortPath[MAX_PATH] = {};
    ::GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
    std::ifstream in(wininit, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ::DeleteFileA(wininit.c_str());
    EXPECT_EQ("[Rename]\r\nNUL=" + std::string(shortPath) + "\r\nNUL=" + shortPath + "\r\n", content);
    // Each call logs two lines. The first is MoveFileEx failing with 0x78.
    ASSERT_EQ(4u, log.lines.size());
    EXPECT_EQ("MoveFileEx() failed with return code: 0x00000078 in LogForDeletion()", log.lines[0]);
    EXPECT_EQ("Scheduled \"" + path + "\" for deletion using MoveFileEx()", log.lines[1]);
}

TEST(SetupLogFile, AppendsStampedLines) {
    ScratchFolder scratch;
    const std::string path = scratch.Folder() + "SETUP.LOG";
    WriteFile(path, "kept\r\n");
    SetupLogFile file(path);
    file.WriteLogLine("first");
    file.WriteLogLine("");  // nothing for no message
    file.WriteLogLine("second");
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each line is a 17-character stamp, " - ", the message and CRLF, and the empty message writes
    // nothing. That gives 6 + 2*(17+3+2) + 5 + 6 = 61 bytes.
    ASSERT_EQ(6u + 2 * (17 + 3 + 2) + 5 + 6, content.size()) << content;
    EXPECT_EQ("kept\r\n", content.substr(0, 6));
    // The first new line is 27 characters. Its stamp has two-digit fields, with '/' at positions 2
    // and 5 and ':' at position 11.
    const std::string first = content.substr(6, 17 + 3 + 5 + 2);
    EXPECT_EQ('/', first[2]);
    EXPECT_EQ('/', first[5]);
    EXPECT_EQ(':', first[11]);
    EXPECT_EQ(" - first\r\n", first.substr(17));
    EXPECT_EQ(" - second\r\n", content.substr(content.size() - 11));
}

}  // namespace
