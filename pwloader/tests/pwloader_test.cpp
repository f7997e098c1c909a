// pwloader.dll as another program uses it: loaded by path, both exports found
// by their undecorated names, the App Paths entry in the prefix's registry,
// and UpdateProduct watched through a stand-in kmtray.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/win_test_support.h"

namespace {

// Set once by main from argv[1] before any test runs; every SetUp loads the library from it.
std::string g_dllPath;
// From argv[2]: the program the UpdateProduct tests start, which writes its command line into
// cmdline.txt in its own folder.
std::string g_standinPath;

// The same key the library reads; the tests create and delete it under HKEY_LOCAL_MACHINE, so they
// need write access there.
const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KMTRAY.EXE";

typedef DWORD(WINAPI* GetPatchwellPathFn)(LPSTR, LPDWORD);
typedef DWORD(WINAPI* UpdateProductFn)(LPCSTR, LPCSTR);

// Loads the library afresh for each test and deletes the entry before and after, so one test's
// registry value cannot reach the next.
class PwloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryA(g_dllPath.c_str());
        ASSERT_NE(module_, nullptr) << g_dllPath;
        // Looked up by the plain names, so an export under a decorated stdcall name leaves the
        // pointer null and the ASSERTs below fail.
        getPath_ = reinterpret_cast<GetPatchwellPathFn>(reinterpret_cast<void*>(::GetProcAddress(module_, "GetPatchwellPath")));
        updateProduct_ = reinterpret_cast<UpdateProductFn>(reinterpret_cast<void*>(::GetProcAddress(module_, "UpdateProduct")));
        ASSERT_NE(getPath_, nullptr);
        ASSERT_NE(updateProduct_, nullptr);
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths);
    }
    void TearDown() override {
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths);
        if (module_) ::FreeLibrary(module_);
    }

    // The entry's default value with the given type and bytes.
    static void Register(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        // RegCreateKeyExA opens the key when it exists, so successive calls overwrite the same
        // default value; a failed ASSERT here leaves only this helper, not the test.
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Null data leaves the key without a default value, the case GetPatchwellPath answers 13
        // for.
        if (data) {
            ASSERT_EQ(::RegSetValueExA(key, nullptr, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        }
        ::RegCloseKey(key);
    }
    static void RegisterPath(const std::string& path) {
        // Stores the terminator too: a 22-character path becomes 23 bytes.
        Register(REG_SZ, path.c_str(), static_cast<DWORD>(path.size() + 1));
    }

    HMODULE module_ = nullptr;
    GetPatchwellPathFn getPath_ = nullptr;
    UpdateProductFn updateProduct_ = nullptr;
};

TEST_F(PwloaderTest, FindsTheRegisteredPath) {
    const std::string path = "C:\\Program Files\\Orvane\\Keepmark\\kmtray.exe";
    RegisterPath(path);
    char buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(getPath_(buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer), path);
    // Size comes back as the bytes written, path plus terminator, not the MAX_PATH it went in
    // with.
    EXPECT_EQ(size, path.size() + 1);
}

TEST_F(PwloaderTest, MissingEntryOrValueAndWrongTypeAreRefused) {
    char buffer[MAX_PATH] = "untouched";
    DWORD size = sizeof buffer;
    EXPECT_EQ(getPath_(buffer, &size), 3u) << "no App Paths entry";

    Register(REG_SZ, nullptr, 0);  // the key without its default value
    size = sizeof buffer;
    EXPECT_EQ(getPath_(buffer, &size), 13u) << "no default value";

    const DWORD number = 42;
    Register(REG_DWORD, &number, sizeof number);
    size = sizeof buffer;
    EXPECT_EQ(getPath_(buffer, &size), 13u) << "a DWORD";

    const char expandable[] = "%ProgramFiles%\\Orvane\\Keepmark\\kmtray.exe";
    Register(REG_EXPAND_SZ, expandable, sizeof expandable);
    size = sizeof buffer;
    // Only REG_SZ is accepted; an expandable value is refused rather than expanded.
    EXPECT_EQ(getPath_(buffer, &size), 13u) << "REG_EXPAND_SZ";
}

TEST_F(PwloaderTest, SmallBufferGivesMoreDataAndTheSizeNeeded) {
    const std::string path = "C:\\Keepmark\\kmtray.exe";
    RegisterPath(path);
    char buffer[8] = {};
    DWORD size = sizeof buffer;
    // The 22-character path needs 23 bytes; an 8-byte buffer gets 234 with size set to 23.
    EXPECT_EQ(getPath_(buffer, &size), 234u);
    EXPECT_EQ(size, path.size() + 1);
    // Asked for the size alone, or without a size: an answer, not a fault.
    size = 0;
    EXPECT_EQ(getPath_(nullptr, &size), 234u);
    EXPECT_EQ(size, path.size() + 1);
    // A null size pointer is ERROR_INVALID_PARAMETER.
    EXPECT_EQ(getPath_(buffer, nullptr), 87u);
    // Asked again with that size, it fits.
    std::string big(size, 'x');
    // Size is now 23 and big holds 23 characters, so the path and its terminator fit exactly.
    EXPECT_EQ(getPath_(&big[0], &size), 0u);
    EXPECT_EQ(big.c_str(), path);
}

TEST_F(PwloaderTest, AValueStoredWithoutTerminatorIsReturnedTerminated) {
    const char bare[] = {'C', ':', '\\', 'k', 'm', '.', 'e', 'x', 'e'};
    Register(REG_SZ, bare, sizeof bare);
    char exact[sizeof bare];
    DWORD size = sizeof exact;
    // Nine stored bytes fill the nine-byte buffer with no terminator; bytes 9 >= size 9, so the
    // answer is 234 with size 10.
    EXPECT_EQ(getPath_(exact, &size), 234u) << "no room for the terminator";
    EXPECT_EQ(size, sizeof bare + 1);
    char buffer[32];
    // Prefilled with 'x' so an unterminated result would show up as trailing characters.
    std::memset(buffer, 'x', sizeof buffer);
    size = sizeof buffer;
    EXPECT_EQ(getPath_(buffer, &size), 0u);
    EXPECT_STREQ(buffer, "C:\\km.exe");
}

class UpdateProductTest : public PwloaderTest {
protected:
    // Keeps the trailing backslash; with no backslash find_last_of gives npos, npos + 1 wraps to 0
    // and the result is empty.
    static std::string FolderOf(const std::string& program) { return program.substr(0, program.find_last_of('\\') + 1); }

    // The command line the program at kmtray (a stand-in) recorded, once it has.
    std::string StartAndRead(const char* product, const std::string& kmtray = g_standinPath) {
        const std::string record = FolderOf(kmtray) + "cmdline.txt";
        ::DeleteFileA(record.c_str());
        EXPECT_NE(updateProduct_(kmtray.c_str(), product), 0u);
        std::string line;
        // Up to a minute; the stand-in exits at once.
        if (kmtest::ReadFileWhenWritten(std::wstring(record.begin(), record.end()), line, 60000)) return line;
        ADD_FAILURE() << "the stand-in recorded nothing";
        return {};
    }
};

TEST_F(UpdateProductTest, StartsKmtrayWithTheUpdateSwitches) {
    const std::string quoted = "\"" + g_standinPath + "\"";
    EXPECT_EQ(StartAndRead("discoraplus"), quoted + " /u /p=discoraplus");
    EXPECT_EQ(StartAndRead(""), quoted + " /u");
    EXPECT_EQ(StartAndRead(nullptr), quoted + " /u");
}

// kmtray under "<folder>\km trap\", and a program at "<folder>\km.exe" that
// an unquoted path would start in its place.
TEST_F(UpdateProductTest, APathWithABlankStartsKmtrayNotWhatItsFirstWordNames) {
    const std::string folder = FolderOf(g_standinPath);
    const std::string blanked = folder + "km trap\\";
    const std::string kmtray = blanked + "kmtray.exe";
    const std::string trap = folder + "km.exe";
    ::CreateDirectoryA(blanked.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileA(g_standinPath.c_str(), kmtray.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(g_standinPath.c_str(), trap.c_str(), FALSE));
    // Where km.exe would write if started, since the program records beside itself.
    const std::string trapRecord = folder + "cmdline.txt";
    ::DeleteFileA(trapRecord.c_str());

    EXPECT_EQ(StartAndRead("keepmark", kmtray), "\"" + kmtray + "\" /u /p=keepmark");
    // No record here proves the quoted path started the program in the folder with the blank.
    EXPECT_EQ(::GetFileAttributesA(trapRecord.c_str()), INVALID_FILE_ATTRIBUTES) << "the trap was started";

    ::DeleteFileA(trap.c_str());
    ::DeleteFileA(kmtray.c_str());
    ::DeleteFileA((blanked + "cmdline.txt").c_str());
    ::RemoveDirectoryA(blanked.c_str());
}

TEST_F(UpdateProductTest, NullPathAndMissingProgram) {
    // Null path is refused with 13; a missing program makes CreateProcessA fail and gives 0.
    EXPECT_EQ(updateProduct_(nullptr, "keepmark"), 13u);
    std::string missing = g_standinPath + ".missing.exe";
    EXPECT_EQ(updateProduct_(missing.c_str(), "keepmark"), 0u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: pwloader_test PWLOADER.DLL STANDIN.EXE\n");
        return 2;
    }
    g_dllPath = argv[1];
    g_standinPath = argv[2];
    return RUN_ALL_TESTS();
}
