// What a 32-bit process makes of paths and commands a 64-bit program wrote.
#include "win32/core/wow64_paths.h"

#include <gtest/gtest.h>

namespace {

const win::NativeFolders kFolders{"C:\\WINDOWS", "C:\\Program Files", "C:\\Program Files\\Common Files"};

TEST(Wow64Paths, NativeFolderFromEnvironmentOrNativeView) {
    const struct {
        const char* environment;
        const char* nativeView;
        const char* expected;
    } cases[] = {
        {"C:\\Program Files", "D:\\Programs", "C:\\Program Files"},  // Windows 7 and later
        {"", "C:\\Program Files\\", "C:\\Program Files"},            // Vista x64
        {"", "", ""},                                                // neither: nothing to replace
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, win::ChooseNativeFolder(c.environment, c.nativeView)) << c.environment << c.nativeView;
}

TEST(Wow64Paths, ProgramFilesReferencesNameTheNativeFolders) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%ProgramFiles%\\Easysave\\eswin64.exe", "C:\\Program Files\\Easysave\\eswin64.exe"},
        {"\"%PROGRAMFILES%\\Easysave\\eswin64.exe\" /auto", "\"C:\\Program Files\\Easysave\\eswin64.exe\" /auto"},
        {"%programw6432%\\A;%CommonProgramFiles%\\B", "C:\\Program Files\\A;C:\\Program Files\\Common Files\\B"},
        {"%CommonProgramW6432%", "C:\\Program Files\\Common Files"},
        // What a 64-bit program writes out in full is already right.
        {"C:\\Program Files\\Easysave", "C:\\Program Files\\Easysave"},
        // Left for the system: other references, the 32-bit folder, a broken one.
        {"%SystemRoot%\\x;%ProgramFiles(x86)%\\y", "%SystemRoot%\\x;%ProgramFiles(x86)%\\y"},
        {"%ProgramFiles", "%ProgramFiles"},
        {"%%ProgramFiles%%", "%C:\\Program Files%"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, win::WithNativeFolders(c.text, kFolders)) << c.text;
    // A folder that is not known leaves its reference for the system.
    EXPECT_EQ("%ProgramFiles%\\x", win::WithNativeFolders("%ProgramFiles%\\x", win::NativeFolders{}));
}

TEST(Wow64Paths, TheNativeSystemFolderThroughSysnative) {
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"%SystemRoot%\\System32\\kmold.exe /remove", "C:\\WINDOWS\\Sysnative\\kmold.exe /remove"},
        {"\"%windir%\\system32\\kmold.exe\" /remove", "\"C:\\WINDOWS\\Sysnative\\kmold.exe\" /remove"},
        {"c:\\windows\\SYSTEM32\\MsiExec.exe /X{1}", "C:\\WINDOWS\\Sysnative\\MsiExec.exe /X{1}"},
        {"C:\\WINDOWS\\System32", "C:\\WINDOWS\\Sysnative"},
        {"\"C:\\WINDOWS\\System32\"", "\"C:\\WINDOWS\\Sysnative\""},
        // Not the system folder, or not the program's folder.
        {"C:\\WINDOWS\\System32x\\a.exe", "C:\\WINDOWS\\System32x\\a.exe"},
        {"C:\\WINDOWS\\SysWOW64\\a.exe", "C:\\WINDOWS\\SysWOW64\\a.exe"},
        {"D:\\WINDOWS\\System32\\a.exe", "D:\\WINDOWS\\System32\\a.exe"},
        {"rundll32 C:\\WINDOWS\\System32\\a.dll", "rundll32 C:\\WINDOWS\\System32\\a.dll"},
        {"%SystemRoot%\\System", "%SystemRoot%\\System"},
        {"\"", "\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, win::ThroughSysnative(c.command, "C:\\WINDOWS\\")) << c.command;
    EXPECT_EQ("C:\\WINDOWS\\System32\\a.exe", win::ThroughSysnative("C:\\WINDOWS\\System32\\a.exe", ""));
}

}  // namespace
