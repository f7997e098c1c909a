// The wide-aware calls on both branches: the W functions with OEM texts on
// Windows NT (Wine), the A functions through the platform seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "setup/platform.h"
#include "setup/setup_files.h"
#include "setup/wide_calls.h"
#include "test_files.h"
#include "win32/handle.h"

namespace {

// Each case runs once for each platform family: SetUp forces the platform id so that both the W
// branch and the A branch are taken, and TearDown stores 0 again after every case.
class WideCalls : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override { SetPlatformIdForTesting(GetParam()); }
    void TearDown() override { SetPlatformIdForTesting(0); }
};

TEST(SystemModuleProc, FromTheSystemFolder) {
    EXPECT_NE(nullptr, SystemModuleProc("KERNEL32.DLL", "GetTickCount"));
    EXPECT_EQ(nullptr, SystemModuleProc("KERNEL32.DLL", "NoSuchFunction"));
    EXPECT_EQ(nullptr, SystemModuleProc("NOSUCH.DLL", "GetTickCount"));
}

TEST_P(WideCalls, ProgramCommandLineAndFolders) {
    char name[MAX_PATH] = {};
    const DWORD n = WideGetModuleFileName(nullptr, name, MAX_PATH);
    ASSERT_GT(n, 0u);
    // "setup_shell_test.exe" is 20 characters, so comparing from name + n - 20 checks the tail of
    // the full path; the child command below reuses n - 20 to keep the folder with its final
    // separator.
    EXPECT_EQ(0, lstrcmpiA(name + n - 20, "setup_shell_test.exe")) << name;
    char tiny[5] = {'#', '#', '#', '#', '#'};
    EXPECT_EQ(4u, WideGetModuleFileName(nullptr, tiny, 4));  // cut, never written past
    // With size 4 at most 3 characters and a terminator are written, so the fifth byte keeps its
    // '#'.
    EXPECT_EQ('#', tiny[4]);
    EXPECT_NE(nullptr, std::strstr(WideGetCommandLine(), "setup_shell_test"));

    char folder[MAX_PATH] = {};
    ASSERT_GT(WideGetTempPath(MAX_PATH, folder), 0u);
    EXPECT_EQ('\\', folder[lstrlenA(folder) - 1]);
    ASSERT_GT(WideGetWindowsDirectory(folder, MAX_PATH), 0u);
    ASSERT_GT(WideGetSystemDirectory(folder, MAX_PATH), 0u);

    // The test expects the child to exit with the number given on its command line, 7.
    std::string command = std::string(name, n - 20) + "setup_child.exe 7";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(WideCreateProcess(command.c_str(), nullptr, &info));
    win::Handle process(info.hProcess), thread(info.hThread);
    ::WaitForSingleObject(process.get(), 10000);
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(7u, code);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, WideCalls,
                         ::testing::Values(static_cast<DWORD>(VER_PLATFORM_WIN32_NT),
                                           static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS)));

TEST(WideCallsOnNT, NarrowNamesAreOem) {
    ScratchFolder scratch;
    // "caf\x82" is "café" in the OEM code page 437 (and something else in 1252).
    const std::string tree = scratch.Folder() + "caf\x82\\";
    ASSERT_TRUE(WideCreateDirectory(tree.c_str(), nullptr));
    // Looking the folder up by its UTF-16 name shows that the narrow name was read as OEM text.
    const std::wstring wide = std::wstring(scratch.Root().wstring()) + L"\\caf\u00E9";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(wide.c_str()));

    WIN32_FIND_DATAA found{};
    win::FindHandle find(WideFindFirstFile((scratch.Folder() + "caf*").c_str(), &found));
    ASSERT_TRUE(find.valid());
    EXPECT_STREQ("caf\x82", found.cFileName);

    // The trees go through the same calls.
    win::Handle file(WideCreateFile((tree + "n\x82.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.valid());
    // The file was opened with no sharing, so its handle is closed before the copy needs to open
    // it.
    file.reset();
    const std::string copy = scratch.Folder() + "copy\\";
    ASSERT_TRUE(WideCreateDirectory(copy.c_str(), nullptr));
    ASSERT_TRUE(CopyTree(tree, copy));
    // The copied file is found under its UTF-16 name after CopyTree and is gone after DeleteTree.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((scratch.Root().wstring() + L"\\copy\\n\u00E9.txt").c_str()));
    DeleteTree(copy);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((scratch.Root().wstring() + L"\\copy\\n\u00E9.txt").c_str()));
}

}  // namespace
