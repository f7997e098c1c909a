// Helpers for the Windows tests: waits that pump messages and waits for other
// threads and processes, finding and driving windows of this or another
// process, reading list views across processes, capturing windows as PNG
// files, and scratch folders.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// RemoveScratchTree, the one way a test removes a folder tree, and ScratchTree.
#include "tests/support/scratch_tree.h"

namespace kmtest {

// Handles this thread's messages until done() holds or timeoutMs passes;
// false on time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000);
// Handles this thread's messages for a while.
void PumpFor(DWORD milliseconds);

// Checks done() every few milliseconds, sleeping in between, until it holds
// or timeoutMs passes; false on time-out. Unlike PumpUntil it handles no
// messages: it is for what other threads or processes bring about (a file
// written, a window of another thread shown or gone), also from a thread
// without a queue. Whatever needs this thread's own windows or COM calls into
// its apartment to move on needs PumpUntil.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// Waits (as WaitUntil) until the file at path is written and closed, then
// gives its bytes: it must exist, be non-empty, and open while sharing
// reading only, which fails as long as any writer still holds it. A writer
// that closes the file between parts may still be read in between. False on
// time-out, contents untouched.
bool ReadFileWhenWritten(const std::wstring& path, std::string& contents, DWORD timeoutMs = 10000);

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
// CaptureWindow, then SavePng to OutputFolder()\<name>.png; false when either fails.
bool SaveScreenshot(HWND window, const std::wstring& name);
// Pixel of a captured bitmap as 0x00RRGGBB.
COLORREF PixelAt(HBITMAP bitmap, int x, int y);

// What a user would see wrong in a dialog's layout, one line per fault: a
// visible control reaching outside the client area, two visible controls
// that overlap (unless one is a frame or group box holding the other, or an
// up-down control its buddy), a text that does not fit its static control,
// button, check box or radio button in the control's own font. Measured from
// window rectangles, so it holds at any DPI.
std::vector<std::string> LayoutFaults(HWND dialog);

// GDI objects of this process (Wine's own count where the system's reads 0),
// to show that painting and animation leave none behind.
DWORD GdiObjectCount();

// Registers the in-process COM server at path (its DllRegisterServer);
// false when it cannot be loaded or its registration fails.
bool RegisterServer(const std::string& path);

// A folder for screenshots and other outputs of this run: KM_TEST_OUTPUT when
// set, else the temporary folder.
std::wstring OutputFolder();

}  // namespace kmtest
