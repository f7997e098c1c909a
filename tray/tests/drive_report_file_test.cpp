// Drive reports on a real file system under Wine: replaced whole, the
// per-user folder when kmtray's own cannot be written, found there first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tray/drive_report_file.h"

namespace kmtray {
namespace {

std::wstring TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + name + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string ReadAll(const std::wstring& path) {
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD n = 0;
    ::ReadFile(f, buffer, sizeof buffer, &n, nullptr);
    ::CloseHandle(f);
    return std::string(buffer, n);
}

TEST(DriveReportFile, ReplacesTheReportWholeBesideKmtray) {
    ReportFolders f{TempFolder(L"kmreport-program"), TempFolder(L"kmreport-user")};
    std::wstring written;
    ASSERT_TRUE(WriteDriveReportFile(f, 'D', "first\r\n", &written));
    EXPECT_EQ(f.program + L"kmDreport.txt", written);
    ASSERT_TRUE(WriteDriveReportFile(f, 'D', "second\r\n"));
    EXPECT_EQ("second\r\n", ReadAll(written));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((written + L".new").c_str()));
    EXPECT_EQ(written, FindDriveReportFile(f, 'D'));
    EXPECT_EQ(L"", FindDriveReportFile(f, 'Q'));
}

TEST(DriveReportFile, FallsBackToTheUsersFolderAndReadsItFirst) {
    const std::wstring user = TempFolder(L"kmreport-user2") + L"Orvane\\Keepmark\\";  // made on demand
    // A program folder that cannot take a file (here: a path below a file).
    const std::wstring blocker = TempFolder(L"kmreport-blocked") + L"file";
    ::CloseHandle(::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ReportFolders f{blocker + L"\\", user};
    std::wstring written;
    ASSERT_TRUE(WriteDriveReportFile(f, 'E', "per user\r\n", &written));
    EXPECT_EQ(user + L"kmEreport.txt", written);
    EXPECT_EQ(written, FindDriveReportFile(f, 'E'));

    // Once kmtray's folder can be written again, its report is the one found.
    ReportFolders writable{TempFolder(L"kmreport-program2"), user};
    ASSERT_TRUE(WriteDriveReportFile(writable, 'E', "beside kmtray\r\n", &written));
    EXPECT_EQ(writable.program + L"kmEreport.txt", FindDriveReportFile(writable, 'E'));
    EXPECT_EQ("beside kmtray\r\n", ReadAll(FindDriveReportFile(writable, 'E')));
}

TEST(DriveReportFile, NoFolderTakesItThenItSaysSo) {
    ReportFolders f{L"Q:\\nowhere\\", L""};
    EXPECT_FALSE(WriteDriveReportFile(f, 'C', "x"));
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::wstring& path) {
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(f);
}

std::wstring TmpOf(const std::wstring& txt) { return txt.substr(0, txt.size() - 4) + L".tmp"; }

TEST(ReportCopies, ANewCopyRemovesTheEarlierOnesTheEndOfTheRunAllButTheLatest) {
    const std::wstring folder = TempFolder(L"kmreport-copies");
    // A pair left by an earlier run, and a file of someone else's.
    Touch(folder + L"kmrAB12.tmp");
    Touch(folder + L"kmrAB12.txt");
    Touch(folder + L"other.txt");
    std::wstring first, second, third;
    {
        ReportCopies copies(folder);
        ASSERT_TRUE(copies.make(&first));
        Touch(first);
        EXPECT_FALSE(Exists(folder + L"kmrAB12.txt"));
        EXPECT_FALSE(Exists(folder + L"kmrAB12.tmp"));
        ASSERT_TRUE(copies.make(&second));
        Touch(second);
        EXPECT_FALSE(Exists(first));
        EXPECT_FALSE(Exists(TmpOf(first)));
        // A viewer holds the second open: it stays until the end of the run.
        HANDLE viewer = ::CreateFileW(second.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, viewer);
        ASSERT_TRUE(copies.make(&third));
        Touch(third);
        EXPECT_TRUE(Exists(second));
        ::CloseHandle(viewer);
        EXPECT_TRUE(Exists(third));
    }
    EXPECT_FALSE(Exists(second));
    EXPECT_FALSE(Exists(TmpOf(second)));
    // The latest may still be opening in the viewer: the next copy removes it.
    EXPECT_TRUE(Exists(third));
    EXPECT_TRUE(Exists(TmpOf(third)));
    EXPECT_TRUE(Exists(folder + L"other.txt"));
    ReportCopies next(folder);
    std::wstring fourth;
    ASSERT_TRUE(next.make(&fourth));
    EXPECT_FALSE(Exists(third));
    EXPECT_EQ(L".txt", fourth.substr(fourth.size() - 4));
}

}  // namespace
}  // namespace kmtray
