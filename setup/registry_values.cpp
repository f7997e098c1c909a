/*
 * Reads registry values only when their stored type is the expected one, sizing a text by a first
 * query before reading it.
 */
#include "registry_values.h"

#include <vector>

bool ReadRegString(HKEY key, const char* name, std::string& value) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // One byte more: a stored text need not end in NUL.
    std::vector<char> buffer(size + 1, '\0');
    // size still holds the first query's count, so the extra byte is never written: a stored "abc"
    // without NUL has size 3 and reads into four zeroed bytes, ending in NUL. A value grown since
    // the first query makes this read fail.
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value = buffer.data();
    return true;
}

bool ReadRegDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0, number = 0, size = sizeof number;
    // The size must come back as exactly four bytes, besides the type being REG_DWORD.
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof number)
        return false;
    value = number;
    return true;
}
