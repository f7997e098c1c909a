// The user's code pages and the conversions setup makes with them. Every
// conversion gives at most 259 characters (wide) or 259 bytes (narrow), the
// room of a path; what does not fit is cut there, never written past.
#pragma once
#include <windows.h>

#include <string>

// The user default locale's ANSI and OEM code pages; 0 when it gives none.
UINT GetUserAnsiCodePage();
UINT GetUserOemCodePage();

std::wstring AnsiToWide(const std::string& text);
std::wstring OemToWide(const std::string& text);
std::string WideToOem(const std::wstring& text);
