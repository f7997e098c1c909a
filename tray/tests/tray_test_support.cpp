#include "tray_test_support.h"

#include <cstdio>

#include "tray/settings.h"

namespace traytest {

void RemoveSettingsKey() {
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, settings::kKeyPath);
}

void ResetSettingsKey() {
    RemoveSettingsKey();
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
    if (key) ::RegCloseKey(key);
}

void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

DWORD ValueType(const char* name, DWORD* size) {
    HKEY key = nullptr;
    DWORD type = REG_NONE;
    *size = 0;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return type;
    if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, size) != ERROR_SUCCESS) type = REG_NONE;
    ::RegCloseKey(key);
    return type;
}

bool HasValue(const char* name) {
    DWORD size = 0;
    return ValueType(name, &size) != REG_NONE;
}

std::string MakeScratchFolder(const char* tag) {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%skm-%s-%lu-%d\\", temp, tag, ::GetCurrentProcessId(), ++serial);
    ::CreateDirectoryA(name, nullptr);
    return name;
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\') + 1);
}

}  // namespace traytest
