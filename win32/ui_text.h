// Texts on screen and in the resource module: UTF-8 in the program, the
// system's wide (W) calls underneath, so a text in any language shows as it
// is whatever the ANSI code page. No fixed buffers: a text of any length is
// read and set whole.
#pragma once
#include <windows.h>

#include <string>

namespace win {

// String id of module's string table, whole; empty when it has none.
std::string LoadText(HINSTANCE module, UINT id);

bool SetText(HWND window, const std::string& text);
bool SetItemText(HWND dialog, int id, const std::string& text);
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

// A menu item with a text (MF_STRING added to flags): InsertMenu and ModifyMenu.
bool InsertMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, const std::string& text);
bool ModifyMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, const std::string& text);

// A date or a time in the user's format (GetDateFormat and GetTimeFormat
// flags); time nullptr: now. Empty when the system cannot give it.
std::string DateText(const SYSTEMTIME* time, DWORD flags);
std::string TimeText(const SYSTEMTIME* time, DWORD flags);

// A copy of font with the given weight (the dialog's own face, so a
// language's face name survives); nullptr when font is none or cannot be read.
HFONT FontWithWeight(HFONT font, LONG weight);

}  // namespace win
