// Values of an open registry key as the steps read them: a text only from a
// text value, a number only from a REG_DWORD, so that a value of the expected
// name but another type never passes for the wanted one.
#pragma once
#include <windows.h>

#include <string>

// REG_SZ or REG_EXPAND_SZ (unexpanded), cut at its first NUL.
bool ReadRegString(HKEY key, const char* name, std::string& value);
// REG_DWORD of four bytes.
bool ReadRegDword(HKEY key, const char* name, DWORD& value);
