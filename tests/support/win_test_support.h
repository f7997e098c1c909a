// Helpers for the Windows tests: waiting while the message queue runs,
// finding and driving windows of this or another process, reading list views
// across processes, and capturing windows as PNG files.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kmtest {

// Handles this thread's messages until done() holds or timeoutMs passes;
// false on time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000);
// Handles this thread's messages for a while.
void PumpFor(DWORD milliseconds);

// The first top-level window of process pid (0: any process) with the class
// (any when null), visible ones only unless asked; nullptr when there is none now.
HWND FindProcessWindow(DWORD pid, const wchar_t* className, bool visibleOnly = true);

// The first visible top-level window of process pid (0: any process) with the
// class (and, when given, the title); waits up to timeoutMs, running this
// thread's messages meanwhile. nullptr on time-out.
HWND WaitForWindow(DWORD pid, const wchar_t* className, const wchar_t* title = nullptr, DWORD timeoutMs = 10000);

// Posts a click to the button id of a dialog (posted, so a message box it
// opens does not block the caller).
void ClickButton(HWND dialog, int id);

// Finds a visible message box or other #32770 dialog of process pid (0: this
// process) and answers it with button id (IDOK, IDYES ...); returns its text,
// or an empty string when none appeared within timeoutMs.
std::wstring AnswerMessageBox(DWORD pid, int buttonId, DWORD timeoutMs = 10000);

// Texts of a dialog's static controls, in z-order (a message box's message among them).
std::vector<std::wstring> StaticTexts(HWND dialog);

// Every row of a list view (of any process) as its columns' texts.
std::vector<std::vector<std::wstring>> ReadListViewRows(HWND listView, int columns);

// The window's pixels as a 32-bit top-down DIB section (null on failure),
// from what is on the screen; the window should be visible and on top.
HBITMAP CaptureWindow(HWND window);
// Writes a bitmap as a PNG file (32-bit, alpha ignored). False on failure.
bool SavePng(HBITMAP bitmap, const std::wstring& path);
// Pixel of a captured bitmap as 0x00RRGGBB.
COLORREF PixelAt(HBITMAP bitmap, int x, int y);

// GDI objects of this process (Wine's own count where the system's reads 0),
// to show that painting and animation leave none behind.
DWORD GdiObjectCount();

// Registers the in-process COM server at path (its DllRegisterServer);
// false when it cannot be loaded or its registration fails.
bool RegisterServer(const std::string& path);

// Removes a test's scratch folder and everything in it. It refuses (false,
// nothing touched) an empty or relative path, a drive's root, and any folder
// holding the current directory or this program: a fixture whose set-up
// failed before it named its folder must not empty the checkout.
bool RemoveScratchTree(const std::string& folder);

// A folder for screenshots and other outputs of this run: KM_TEST_OUTPUT when
// set, else the temporary folder.
std::wstring OutputFolder();

}  // namespace kmtest
