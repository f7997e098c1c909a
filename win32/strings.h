// Text conversions. Inside the product, texts people read are UTF-8
// std::string; they become UTF-16 only where they meet the system (the
// functions of ui_text.h), so a text in any language passes unharmed
// whatever the system's ANSI code page. Narrow texts the system or a file
// gives in the ANSI code page (INI files, registry values, paths) enter
// through AnsiToUtf8 when they are shown.
#pragma once
#include <windows.h>

#include <string>

namespace win {

std::wstring ToWide(const std::string& text, UINT codePage = CP_ACP);
std::string ToNarrow(const std::wstring& text, UINT codePage = CP_ACP);

// UTF-8 and UTF-16, whole texts of any length (a malformed sequence is
// replaced or left out, as the system's conversion does).
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text, size_t length);
// A text in the ANSI code page as UTF-8, and back (characters the code page
// lacks become its default character).
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// GUID in registry form with braces, 38 characters.
std::wstring GuidToString(REFGUID guid);

}  // namespace win
