// The restart shortcut in the prefix's real Startup folder, and the code
// page conversions it uses.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "setup/code_pages.h"
#include "setup/platform.h"
#include "setup/restart_shortcut.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Closes the handle a second later, on a thread of its own.
DWORD WINAPI CloseSoon(void* handle) {
    ::Sleep(1000);
    ::CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

class RestartShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(RestartShortcutPath(nullptr, path_));
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path_.c_str())) << "a shortcut left from elsewhere";
        char self[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        program_ = self;
    }
    void TearDown() override {
        ::DeleteFileA(path_.c_str());
        SetPlatformIdForTesting(0);
        ::CoUninitialize();
    }
    std::string path_, program_;
};

TEST_F(RestartShortcutTest, HookReadAndUnhook) {
    EXPECT_NE(std::string::npos, path_.find("\\Orvane Installdeck Setup.lnk"));
    for (const DWORD platform : {static_cast<DWORD>(VER_PLATFORM_WIN32_NT), static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS)}) {
        SetPlatformIdForTesting(platform);  // the wide link on NT, the narrow one on 9x
        ASSERT_TRUE(HookReboot(nullptr, "SETUP.INI.Intermediate", program_, "/qb /~")) << platform;
        ShortcutParts parts;
        ASSERT_TRUE(ReadShortcut(nullptr, path_, parts));
        EXPECT_EQ("SETUP.INI.Intermediate", parts.description);
        EXPECT_EQ("/qb /~", parts.arguments);
        EXPECT_EQ(0, ::lstrcmpiA(program_.c_str(), parts.target.c_str())) << parts.target;

        // The same marker: replaced with the new arguments.
        ASSERT_TRUE(HookReboot(nullptr, "SETUP.INI.Intermediate", program_, "/qn"));
        ASSERT_TRUE(ReadShortcut(nullptr, path_, parts));
        EXPECT_EQ("/qn", parts.arguments);

        EXPECT_FALSE(UnhookReboot(nullptr, "SETUP.INI.Final"));
        EXPECT_TRUE(UnhookReboot(nullptr, "SETUP.INI.Intermediate"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path_.c_str()));
        EXPECT_FALSE(UnhookReboot(nullptr, "SETUP.INI.Intermediate"));
    }
}

TEST_F(RestartShortcutTest, AnotherSetupsShortcutIsLeftAlone) {
    ASSERT_TRUE(HookReboot(nullptr, "OTHER.INI.Final", program_, "OTHER.INI"));
    const std::string before = Bytes(path_);
    EXPECT_FALSE(HookReboot(nullptr, "SETUP.INI.Final", program_, "/qb"));
    EXPECT_FALSE(UnhookReboot(nullptr, "SETUP.INI.Final"));
    EXPECT_EQ(before, Bytes(path_));
}

// Another program reads the shortcut just as setup removes it (Wine's menu
// builder reads every link saved): the shortcut still goes, once the reader
// lets go, and does not start setup again at the next logon.
TEST_F(RestartShortcutTest, UnhookOutlastsAReaderOfTheShortcut) {
    ASSERT_TRUE(HookReboot(nullptr, "SETUP.INI.Intermediate", program_, "/qn"));
    HANDLE reader = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    HANDLE letGo = ::CreateThread(nullptr, 0, CloseSoon, reader, 0, nullptr);
    ASSERT_NE(nullptr, letGo);
    EXPECT_TRUE(UnhookReboot(nullptr, "SETUP.INI.Intermediate"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path_.c_str()));
    ::WaitForSingleObject(letGo, INFINITE);
    ::CloseHandle(letGo);
}

TEST(RestartShortcut, ErrorText) {
    EXPECT_EQ("Error Code: 03F2.80070005", ShortcutErrorText(1010, static_cast<HRESULT>(0x80070005)));
}

TEST(CodePages, UsersAndConversionsWithinThePathRoom) {
    EXPECT_EQ(1252u, GetUserAnsiCodePage());  // the bench's English user
    EXPECT_EQ(437u, GetUserOemCodePage());
    EXPECT_EQ(L"caf\u00E9", AnsiToWide("caf\xE9"));
    EXPECT_EQ(L"caf\u00E9", OemToWide("caf\x82"));
    EXPECT_EQ("caf\x82", WideToOem(L"caf\u00E9"));
    EXPECT_EQ(259u, AnsiToWide(std::string(400, 'a')).size());
    EXPECT_EQ(259u, WideToOem(std::wstring(400, L'a')).size());
    EXPECT_EQ(L"", AnsiToWide(""));
}

}  // namespace
