#include "tray_test_support.h"

#include <cstdio>

#include "external/trayr/trayr_ids.h"
#include "tests/support/win_test_support.h"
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


namespace {

SeenModal* g_seen = nullptr;

void CALLBACK ModalTimer(HWND, UINT, UINT_PTR id, DWORD) {
    if (!g_seen) {
        ::KillTimer(nullptr, id);
        return;
    }
    // A tracked menu shows as a window of class "#32768".
    HWND menuWindow = kmtest::FindProcessWindow(::GetCurrentProcessId(), L"#32768");
    if (menuWindow) {
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageA(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
        if (menu) {
            g_seen->menu = menu;
            g_seen->defaultItem = ::GetMenuDefaultItem(menu, FALSE, 0);
            char text[128] = {};
            ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
            g_seen->openText = text;
            g_seen->hasConfigure = ::GetMenuState(menu, ID_TRAY_CONFIGURE, MF_BYCOMMAND) != 0xFFFFFFFFu;
        }
        g_seen->seen = true;
        g_seen = nullptr;
        ::KillTimer(nullptr, id);
        ::EndMenu();
        return;
    }
    HWND box = kmtest::FindProcessWindow(::GetCurrentProcessId(), L"#32770");
    if (box && ::GetDlgItem(box, 0xFFFF)) {
        g_seen->text = MessageBoxText(box);
        g_seen->seen = true;
        g_seen = nullptr;
        ::KillTimer(nullptr, id);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}

}  // namespace

std::string MessageBoxText(HWND box) {
    char text[1024] = {};
    ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the box's static
    return text;
}

void CloseNextModal(SeenModal* seen) {
    *seen = SeenModal();
    g_seen = seen;
    ::SetTimer(nullptr, 0, 50, ModalTimer);
}

Process::~Process() {
    if (info.hProcess) {
        if (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(info.hProcess, 99);
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
}

bool Process::start(const std::string& exe, const std::string& args) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string line = "\"" + exe + "\" " + args;
    return ::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info) != FALSE;
}

bool Process::wait(DWORD timeoutMs, DWORD* code) {
    if (::WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    if (code) ::GetExitCodeProcess(info.hProcess, code);
    return true;
}

}  // namespace traytest
