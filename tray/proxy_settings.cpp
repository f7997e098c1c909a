#include "proxy_settings.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/config_cipher.h"
#include "common/policy_reader.h"
#include "win32/handle.h"
#include "win32/own_keys.h"

namespace kmtray {

namespace {

constexpr DWORD kPasswordBlock = 64;
const char kPasswordLengthName[] = "ProxyPasswordLength";

win::RegKey OpenSettings() {
    win::RegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, win::kOwnKeyAccess, key.put()) != ERROR_SUCCESS)
        key.release();
    return key;
}

// The value's bytes when its type is type and its size at most size; -1 otherwise.
long QueryTyped(HKEY key, const char* name, DWORD wantedType, void* buffer, DWORD size) {
    DWORD type = 0, got = size;
    if (::RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS ||
        type != wantedType)
        return -1;
    return static_cast<long>(got);
}

bool QueryByte(HKEY key, const char* name, BYTE* value) {
    return QueryTyped(key, name, REG_BINARY, value, 1) == 1;
}

// A string of at most kMaxText characters, with or without its terminator.
bool QueryText(HKEY key, const char* name, std::string* text) {
    char buffer[proxy::kMaxText + 1] = {};
    const long got = QueryTyped(key, name, REG_SZ, buffer, sizeof buffer);
    if (got < 0) return false;
    const std::size_t length = strnlen(buffer, static_cast<std::size_t>(got));
    if (length > proxy::kMaxText) return false;
    text->assign(buffer, length);
    return true;
}

// What is kept beside the block: the password's length and a check of the
// block it belongs to, so that a block another writer replaced since (one
// that knows nothing of the length) is not read with a length of the past.
struct PasswordLength {
    std::int32_t length;
    std::uint32_t check;
};
static_assert(sizeof(PasswordLength) == 8, "stored as 8 bytes");

std::uint32_t BlockCheck(const std::uint8_t* block, std::size_t size) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ block[i]) * 16777619u;
    return hash;
}

// The block as written now (length beside it), else as written before the
// length was kept: scrambled characters up to the first zero byte.
bool DecodePassword(HKEY key, const std::uint8_t* block, std::size_t size, std::string* password) {
    char plain[kPasswordBlock] = {};
    const ConfigCipher cipher;
    PasswordLength kept = {};
    if (QueryTyped(key, kPasswordLengthName, REG_BINARY, &kept, sizeof kept) == sizeof kept && kept.length >= 0 &&
        static_cast<std::size_t>(kept.length) <= proxy::kMaxText && static_cast<std::size_t>(kept.length) <= size &&
        kept.check == BlockCheck(block, size)) {
        const std::size_t length = static_cast<std::size_t>(kept.length);
        if (!cipher.decodeStringOfLength(block, size, length, plain, sizeof plain)) return false;
        password->assign(plain, length);
        return true;
    }
    // The old form always ends in a zero byte within the block; without one it is broken.
    if (!cipher.decodeString(block, size, plain, sizeof plain)) return false;
    *password = plain;
    return true;
}

bool SetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
    return ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool SetText(HKEY key, const char* name, const std::string& text) {
    const std::string cut = text.substr(0, proxy::kMaxText);
    return SetValue(key, name, REG_SZ, cut.c_str(), static_cast<DWORD>(cut.size() + 1));
}

}  // namespace

namespace proxy {

bool ReadStoredProxyValues(settings::ProxySettings* values) {
    win::RegKey key = OpenSettings();
    if (!key) return false;
    BYTE use = 0, login = 0;
    settings::ProxySettings read;
    std::uint8_t block[kPasswordBlock] = {};
    if (!QueryByte(key.get(), "UseProxy", &use) || !QueryByte(key.get(), "UseProxyLogin", &login) ||
        !QueryText(key.get(), "ProxyAddr", &read.address) || !QueryText(key.get(), "ProxyPort", &read.port) ||
        !QueryText(key.get(), "ProxyUsername", &read.user))
        return false;
    const long got = QueryTyped(key.get(), "ProxyPassword", REG_BINARY, block, sizeof block);
    if (got < 0 || !DecodePassword(key.get(), block, static_cast<std::size_t>(got), &read.password)) return false;
    read.useProxy = use != 0;
    read.useLogin = login != 0;
    *values = read;
    return true;
}

bool ApplyPolicy(settings::ProxySettings* values) {
    std::uint32_t number = 0;
    bool fixed = false;
    if (policy::ReadNumber(policy::Id::UseProxy, &number)) {
        values->useProxy = number != 0;
        fixed = true;
    }
    if (policy::ReadText(policy::Id::ProxyAddr, &values->address)) fixed = true;
    if (policy::ReadNumber(policy::Id::ProxyPort, &number)) {
        values->port = std::to_string(number);
        fixed = true;
    }
    return fixed;
}

bool ReadProxyValues(settings::ProxySettings* values) {
    settings::ProxySettings read;
    const bool stored = ReadStoredProxyValues(&read);
    const bool fixed = ApplyPolicy(&read);
    // A proxy set by policy alone, with nothing stored, needs its address.
    if (!(stored || (fixed && !read.address.empty())) || !read.useProxy) return false;
    if (!read.useLogin) {
        read.user.clear();
        read.password.clear();
    }
    *values = read;
    return true;
}

int PortNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);  // saturates where atoi would overflow
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace proxy

bool WriteProxySettings(bool useProxy, bool useLogin, const std::string& address, const std::string& port,
                        const std::string& userName, const std::string& password) {
    win::RegKey key = OpenSettings();
    if (!key) return false;
    const std::string cut = password.substr(0, proxy::kMaxText);
    std::uint8_t block[kPasswordBlock] = {};  // the zero fill stays after the password
    if (!ConfigCipher().encodeString(cut.c_str(), block, sizeof block)) return false;
    const BYTE use = useProxy ? 1 : 0, login = useLogin ? 1 : 0;
    const PasswordLength kept = {static_cast<std::int32_t>(cut.size()), BlockCheck(block, sizeof block)};
    return SetValue(key.get(), "UseProxy", REG_BINARY, &use, 1) &&
           SetValue(key.get(), "UseProxyLogin", REG_BINARY, &login, 1) && SetText(key.get(), "ProxyAddr", address) &&
           SetText(key.get(), "ProxyPort", port) && SetText(key.get(), "ProxyUsername", userName) &&
           SetValue(key.get(), "ProxyPassword", REG_BINARY, block, sizeof block) &&
           SetValue(key.get(), kPasswordLengthName, REG_BINARY, &kept, sizeof kept);
}

}  // namespace kmtray
