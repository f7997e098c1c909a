/*
 * Test helpers that act on real system state: the tray settings key under HKEY_LOCAL_MACHINE,
 * files, the HKEY_CLASSES_ROOT open command of a document extension, and child processes.
 * CloseNextModal arms a thread timer whose callback finds this process's tracked menu or message
 * box, copies what it shows into a SeenModal and closes it. RunAsRecorder lets this same
 * executable run as the program an open command starts, writing its arguments to a file.
 * ShellRecords swaps this program's Shell_NotifyIconA import slot for as long as it lives, so
 * every tray call is logged and then passed on.
 */
#include "tray_test_support.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "external/trayr/trayr_ids.h"
#include "tests/support/win_test_support.h"
#include "tray/settings.h"

namespace kmtray {
namespace traytest {

void RemoveSettingsKey() {
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, settings::kKeyPath);
}

void ResetSettingsKey() {
    RemoveSettingsKey();
    // Recreated empty after the delete and its handle closed at once; only the key's existence
    // matters here.
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
    if (key) ::RegCloseKey(key);
}

void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // A missing key silently drops the write.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

DWORD ValueType(const char* name, DWORD* size) {
    HKEY key = nullptr;
    // REG_NONE stands for absent, for a missing key and a missing value alike, so HasValue also
    // treats a value stored as REG_NONE as missing.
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
    // Binary mode keeps "\r\n" exactly as given; an unopenable path is ignored.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    // Keeps the trailing backslash: "C:\t\a.exe" gives "C:\t\"; with no backslash, npos plus one
    // is 0 and the result is empty.
    return s.substr(0, s.rfind('\\') + 1);
}


namespace {

// Set by CloseNextModal and cleared once a menu or message box has been read.
SeenModal* g_seen = nullptr;

// A thread timer callback, which the menu and message box modal loops dispatch, so it acts while
// they block the test.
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
            // Read while the menu is still tracked; the handle no longer holds after EndMenu.
            g_seen->defaultItem = ::GetMenuDefaultItem(menu, FALSE, 0);
            char text[128] = {};
            ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
            g_seen->openText = text;
            // GetMenuState gives 0xFFFFFFFF when the command is not in the menu.
            g_seen->hasConfigure = ::GetMenuState(menu, ID_TRAY_CONFIGURE, MF_BYCOMMAND) != 0xFFFFFFFFu;
        }
        g_seen->seen = true;
        g_seen = nullptr;
        ::KillTimer(nullptr, id);
        ::EndMenu();
        return;
    }
    // A dialog-class window counts only once it has the static that message boxes carry; until
    // then the timer keeps polling.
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
        // A zero wait times out only while the process still runs, so it is killed before its
        // handles close.
        if (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(info.hProcess, 99);
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
}

bool Process::start(const std::string& exe, const std::string& args) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string line = "\"" + exe + "\" " + args;
    // CreateProcessA may modify the command line, hence the writable buffer; the exe is quoted so
    // a path with spaces stays one argument.
    return ::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info) != FALSE;
}

bool Process::wait(DWORD timeoutMs, DWORD* code) {
    if (::WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    if (code) ::GetExitCodeProcess(info.hProcess, code);
    return true;
}

OpenCommand::OpenCommand(const char* extension, const std::string& command) : extension_(extension) {
    LONG size = sizeof saved_;
    // Saves the extension's current class name, if any, for the destructor to put back.
    hadClass_ = ::RegQueryValueA(HKEY_CLASSES_ROOT, extension, saved_, &size) == ERROR_SUCCESS;
    ::RegSetValueA(HKEY_CLASSES_ROOT, extension, REG_SZ, "KmTestDocument", 0);
    ::RegSetValueA(HKEY_CLASSES_ROOT, "KmTestDocument\\shell\\open\\command", REG_SZ, command.c_str(), 0);
}

OpenCommand::~OpenCommand() {
    // Keys go deepest first, as RegDeleteKeyA removes only keys without subkeys.
    if (hadClass_)
        ::RegSetValueA(HKEY_CLASSES_ROOT, extension_.c_str(), REG_SZ, saved_, 0);
    else
        ::RegDeleteKeyA(HKEY_CLASSES_ROOT, extension_.c_str());
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KmTestDocument\\shell\\open\\command");
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KmTestDocument\\shell\\open");
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KmTestDocument\\shell");
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KmTestDocument");
}

namespace {
const char kRecordFlag[] = "--km-record=";
}  // namespace

std::string RecordFlag(const std::string& file) { return kRecordFlag + file; }

std::string RecorderCommand(const std::string& file) {
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    return "\"" + std::string(self) + "\" " + RecordFlag(file);
}

bool RunAsRecorder(int argc, char** argv) {
    // Compares the prefix without its terminator; e.g. "--km-record=out.txt a b" writes "a\nb\n"
    // to out.txt.
    if (argc < 2 || std::strncmp(argv[1], kRecordFlag, sizeof kRecordFlag - 1) != 0) return false;
    std::string lines;
    for (int i = 2; i < argc; ++i) lines += std::string(argv[i]) + "\n";
    // Written beside and moved in place: the test never reads half of it.
    const std::string file = argv[1] + sizeof kRecordFlag - 1, part = file + ".part";
    WriteFile(part, lines);
    ::MoveFileExA(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    return true;
}

// The import slot every call of this program to Shell_NotifyIconA goes through.
extern "C" BOOL(WINAPI* g_shellNotifySlot)(DWORD, PNOTIFYICONDATAA) __asm__("__imp__Shell_NotifyIconA@8");

namespace {

BOOL(WINAPI* g_realShellNotify)(DWORD, PNOTIFYICONDATAA) = nullptr;
ShellRecords* g_shellRecords = nullptr;

void SetShellSlot(BOOL(WINAPI* to)(DWORD, PNOTIFYICONDATAA)) {
    DWORD old = 0;
    ::VirtualProtect(&g_shellNotifySlot, sizeof g_shellNotifySlot, PAGE_READWRITE, &old);
    g_shellNotifySlot = to;
    ::VirtualProtect(&g_shellNotifySlot, sizeof g_shellNotifySlot, old, &old);
}

BOOL WINAPI RecordingShellNotify(DWORD message, PNOTIFYICONDATAA data) {
    if (g_shellRecords && data) {
        ShellRecords::Record r = {message, data->hWnd, data->uFlags, std::string(), false};
        // Only the first 64 bytes of the tip are read; tipEnds is false when no terminator falls
        // inside them.
        const char* end = static_cast<const char*>(std::memchr(data->szTip, 0, 64));
        r.tipEnds = end != nullptr;
        r.tip.assign(data->szTip, end ? end - data->szTip : 64);
        g_shellRecords->records.push_back(r);
    }
    return g_realShellNotify(message, data);
}

}  // namespace

ShellRecords::ShellRecords() {
    g_shellRecords = this;
    // The real entry is saved before the swap, so RecordingShellNotify can forward to it and the
    // destructor restore it.
    g_realShellNotify = g_shellNotifySlot;
    SetShellSlot(&RecordingShellNotify);
}

ShellRecords::~ShellRecords() {
    SetShellSlot(g_realShellNotify);
    g_shellRecords = nullptr;
}

const ShellRecords::Record* ShellRecords::lastTip(HWND owner) const {
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->owner == owner && (r->flags & NIF_TIP) && r->message != NIM_DELETE) return &*r;
    return nullptr;
}

}  // namespace traytest
}  // namespace kmtray
