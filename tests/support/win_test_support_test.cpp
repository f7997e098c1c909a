// The waits for other threads and processes, and screenshots to files.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/support/win_test_support.h"
#include "win32/handle.h"
#include "win32/sync.h"

// Another thread sets the flag after 100 ms. The second half checks that WaitUntil leaves a
// message posted to this thread in the queue rather than dispatching or removing it.
TEST(WaitUntil, SeesOtherThreadsAndLeavesMessagesQueued) {
    std::atomic<bool> set{false};
    win::Thread setter([&] {
        ::Sleep(100);
        set = true;
    });
    EXPECT_TRUE(kmtest::WaitUntil([&] { return set.load(); }));

    // The PM_NOREMOVE peek makes sure this thread has a message queue, without which
    // PostThreadMessageW fails.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0));
    // The condition never holds, so this must time out after 50 ms, and the WM_APP message must
    // still be there for the peek below to remove.
    EXPECT_FALSE(kmtest::WaitUntil([] { return false; }, 50));
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "a message was handled";
}

// Only a file that exists, holds something and has no writer left is read.
TEST(ReadFileWhenWritten, WaitsForTheWriterToClose) {
    kmtest::ScratchTree tree("support");
    const std::wstring path = tree.wpath() + L"\\written.txt";
    std::string contents = "untouched";
    // A missing file and then an empty one, created and closed at once, must both fail.
    EXPECT_FALSE(kmtest::ReadFileWhenWritten(path, contents, 50)) << "missing";
    win::Handle made(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(made.valid());
    made.reset();
    EXPECT_FALSE(kmtest::ReadFileWhenWritten(path, contents, 50)) << "empty";

    // Sharing as the C run-time's writers do, so that a reader could open it.
    win::Handle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid());
    const std::string first(100000, 'k'), second = "end";
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(writer.get(), first.data(), static_cast<DWORD>(first.size()), &n, nullptr));
    // While this handle is open for writing, the reader's open that shares reading only fails, so
    // the call times out and leaves contents as they were.
    EXPECT_FALSE(kmtest::ReadFileWhenWritten(path, contents, 50)) << "still being written";
    EXPECT_EQ("untouched", contents);

    // After 100 ms this thread appends "end" and closes the handle; only then can the read
    // succeed, giving all 100003 bytes.
    win::Thread finish([&] {
        ::Sleep(100);
        ::WriteFile(writer.get(), second.data(), static_cast<DWORD>(second.size()), &n, nullptr);
        writer.reset();
    });
    ASSERT_TRUE(kmtest::ReadFileWhenWritten(path, contents));
    EXPECT_EQ(first + second, contents);
}

TEST(SaveScreenshot, WritesThePngAndKeepsNoBitmap) {
    win::Window window(::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 10, 10, 37, 21,
                                         nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window.valid());
    kmtest::PumpFor(100);
    // The first call is made before counting, so the second call is not blamed for the objects the
    // screen DC costs on first use.
    ASSERT_TRUE(kmtest::SaveScreenshot(window.get(), L"km-support-shot"));  // the screen DC's first use costs objects
    const DWORD objects = kmtest::GdiObjectCount();
    ASSERT_TRUE(kmtest::SaveScreenshot(window.get(), L"km-support-shot"));
    EXPECT_EQ(objects, kmtest::GdiObjectCount());

    // The name is appended directly, so this relies on OutputFolder() ending in a separator.
    const std::wstring file = kmtest::OutputFolder() + L"km-support-shot.png";
    std::string png;
    ASSERT_TRUE(kmtest::ReadFileWhenWritten(file, png, 0));
    ::DeleteFileW(file.c_str());
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Bytes 16 to 23 are the IHDR width and height as big-endian 32-bit numbers: 0x25 is 37 and
    // 0x15 is 21, the window's size.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x25\0\0\0\x15", 8)) << "37 x 21";

    EXPECT_FALSE(kmtest::SaveScreenshot(nullptr, L"km-support-none"));
}
