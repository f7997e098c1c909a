/*
 * Implements the settings functions over one HKEY_LOCAL_MACHINE key. Each call opens the key
 * through OpenKey, reads or writes a single value, and lets the RegKey close it on scope exit.
 * Reads go through Query with query-only access, and writes through Set with win::kOwnKeyAccess.
 * Integers and dates are fixed-size REG_BINARY and are accepted only at their exact byte count;
 * ReadInt first asks the policy store.
 */
#include "settings.h"

#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/config_cipher.h"
#include "common/policy_reader.h"
#include "win32/handle.h"
#include "win32/own_keys.h"

namespace kmtray {

namespace settings {

const char kKeyPath[] = "SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All";

namespace {

win::RegKey OpenKey(REGSAM access = win::kOwnKeyAccess) {
    win::RegKey key;
    // Callers test the returned key with !key before using it, so a failed open reaches them as an
    // empty key.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, access, key.put()) != ERROR_SUCCESS) key.release();
    return key;
}

// Reads into buffer; the value is taken only when the query succeeds.
// Returns the number of bytes read, or -1.
long Query(const char* name, void* buffer, DWORD size) {
    // Reading needs no more than read access: an account that may not write
    // still gets the installed language for the messages it is shown.
    win::RegKey key = OpenKey(KEY_QUERY_VALUE);
    if (!key) return -1;
    DWORD type = 0;
    // got goes in as the buffer size and comes back as the bytes stored. A value longer than size
    // makes the query fail, so the result is -1 and not a partial read. The registry type is not
    // checked.
    DWORD got = size;
    if (::RegQueryValueExA(key.get(), name, nullptr, &type, static_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS)
        return -1;
    return static_cast<long>(got);
}

bool Set(const char* name, DWORD type, const void* data, DWORD size) {
    win::RegKey key = OpenKey();
    return key && ::RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

const char kProxyPasswordName[] = "ProxyPassword";
constexpr DWORD kProxyPasswordSize = 64;
constexpr DWORD kProxyTextSize = 64;

}  // namespace

// A number fixed by policy for TraySettings is returned without reading the registry; its unsigned
// 32 bits are cast to int.
bool ReadInt(const char* name, int* value) {
    std::uint32_t fixed = 0;
    if (policy::NumberFor(policy::Store::TraySettings, name, &fixed)) {
        *value = static_cast<int>(fixed);
        return true;
    }
    std::int32_t v = 0;
    // Exactly 4 bytes are required: a 2-byte value returns 2 and fails, and an 8-byte value
    // overflows the buffer, so Query gives -1.
    if (Query(name, &v, sizeof v) != static_cast<long>(sizeof v)) return false;
    *value = v;
    return true;
}

bool WriteInt(const char* name, int value) {
    const std::int32_t v = value;
    return Set(name, REG_BINARY, &v, sizeof v);
}

bool ReadDate(const char* name, double* date) {
    double v = 0;
    // NaN and infinities are rejected, so an 8-byte value of any bit pattern cannot become a date.
    if (Query(name, &v, sizeof v) != static_cast<long>(sizeof v) || !std::isfinite(v)) return false;
    *date = v;
    return true;
}

bool WriteDate(const char* name, double date) { return Set(name, REG_BINARY, &date, sizeof date); }

bool ReadString(const char* name, char* buffer, DWORD size) {
    if (!buffer || size == 0) return false;
    const long got = Query(name, buffer, size);
    // A value stored without its terminator that fills the buffer does not fit.
    if (got < 0 || (got > 0 && std::memchr(buffer, '\0', static_cast<size_t>(got)) == nullptr &&
                    static_cast<DWORD>(got) >= size)) {
        // On any failure the caller gets an empty string. For example, with size 8, a stored
        // "abcdefgh" with no terminator gives got 8, no NUL and 8 >= 8, so the read fails.
        buffer[0] = '\0';
        return false;
    }
    // Terminates a value stored without its NUL when there is room. When got equals size, the NUL
    // was already found inside the buffer.
    if (static_cast<DWORD>(got) < size) buffer[got] = '\0';
    return true;
}

bool WriteString(const char* name, const char* value) {
    // The length includes the terminator, so ReadString finds it.
    return Set(name, REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
}

bool ReadFlag(const char* name, DWORD* value) {
    DWORD v = 0;
    if (Query(name, &v, sizeof v) != static_cast<long>(sizeof v)) return false;
    *value = v;
    return true;
}

bool WriteFlag(const char* name, bool value) {
    const DWORD v = value ? 1 : 0;
    return Set(name, REG_DWORD, &v, sizeof v);
}

bool DeleteValue(const char* name) {
    win::RegKey key = OpenKey();
    return key && ::RegDeleteValueA(key.get(), name) == ERROR_SUCCESS;
}

// The deletion's result is ignored: a key that could be written counts as writable even if
// "CheckAdmin" is left behind.
bool ProbeWriteAccess() {
    win::RegKey key = OpenKey();
    if (!key) return false;
    const std::int32_t zero = 0;
    if (::RegSetValueExA(key.get(), "CheckAdmin", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&zero),
                         sizeof zero) != ERROR_SUCCESS)
        return false;
    ::RegDeleteValueA(key.get(), "CheckAdmin");
    return true;
}

double NowDate() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // If the conversion fails, 0 is returned.
    double date = 0;
    ::SystemTimeToVariantTime(&now, &date);  // whole seconds: the milliseconds are not kept
    return date;
}

}  // namespace settings

}  // namespace kmtray
