/*
 * Windows cases of RemoveScratchTree, with narrow calls and folders under the temporary path.
 * Every path that is empty, relative, only drive-relative, a drive root, or that resolves to or
 * holds the current directory or this program's folder must be refused and leave everything in
 * place. Once the current directory is restored, a real tree, including a read-only file, must be
 * removed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/win_test_support.h"

namespace {

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
    ::CloseHandle(h);
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\'));
}

}  // namespace

// A fixture whose set-up failed before it named its folder once emptied the
// whole checkout this way: every such call must be refused.
TEST(ScratchTree, RefusesWhatCouldHoldTheCheckout) {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    // Made the current directory below, so the relative rows and the rows resolving to it must all
    // be refused while keep.txt survives.
    const std::string here = std::string(temp) + "km-scratch-cwd";
    ::CreateDirectoryA(here.c_str(), nullptr);
    Touch(here + "\\keep.txt");
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryA(here.c_str()));

    const std::string program = ProgramFolder();
    // "\\" and "C:" are not drive-rooted; "*", "." and "keep.txt" are relative; here + "\\.."
    // normalises to the temporary folder, which holds here; the program folder's parent holds the
    // program.
    const struct {
        std::string path;
    } refused[] = {{""}, {"\\"}, {"*"}, {"."}, {"keep.txt"}, {here}, {here + "\\"}, {here + "\\.."},
                   {"C:\\"}, {"C:"}, {program}, {program.substr(0, program.find_last_of('\\'))}};
    for (const auto& row : refused) EXPECT_FALSE(kmtest::RemoveScratchTree(row.path)) << '"' << row.path << '"';
    ::SetCurrentDirectoryA(previous);
    EXPECT_TRUE(Exists(here + "\\keep.txt"));
    EXPECT_TRUE(Exists(program));

    // A real scratch tree goes, read-only files and all.
    const std::string tree = std::string(temp) + "km-scratch-tree";
    ::CreateDirectoryA(tree.c_str(), nullptr);
    ::CreateDirectoryA((tree + "\\sub").c_str(), nullptr);
    Touch(tree + "\\sub\\a.txt");
    ::SetFileAttributesA((tree + "\\sub\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The final separator is accepted and normalised away before the guard compares paths.
    EXPECT_TRUE(kmtest::RemoveScratchTree(tree + "\\"));
    EXPECT_FALSE(Exists(tree));
    // Allowed now only because the current directory was moved back out of here.
    EXPECT_TRUE(kmtest::RemoveScratchTree(here));
    EXPECT_FALSE(Exists(here));
}
