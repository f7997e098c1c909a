// The two exports. No state, no user interface; nothing throws out of them.
#include "pwloader/pwloader.h"

#include <string>
#include <vector>

#include "pwloader/update_command.h"

namespace {

// kmtray's own entry, written by our 32-bit package: read in our own view,
// with the plain call (see win32/wow64.h).
const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KMTRAY.EXE";

DWORD ReadKmtrayPath(LPSTR buffer, LPDWORD size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ERROR_PATH_NOT_FOUND;
    DWORD type = REG_NONE;
    DWORD bytes = buffer ? *size : 0;
    LONG result = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    ::RegCloseKey(key);
    if (type != REG_SZ) return ERROR_INVALID_DATA;
    if (result == ERROR_SUCCESS && !buffer) result = ERROR_MORE_DATA;
    if (result == ERROR_MORE_DATA) {
        *size = bytes;
        return ERROR_MORE_DATA;
    }
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    // A value stored without its terminator is read without one: the caller
    // gets a terminated path or is told how much room that takes.
    if (bytes == 0 || buffer[bytes - 1] != '\0') {
        if (bytes >= *size) {
            *size = bytes + 1;
            return ERROR_MORE_DATA;
        }
        buffer[bytes++] = '\0';
    }
    *size = bytes;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" DWORD WINAPI GetPatchwellPath(LPSTR buffer, LPDWORD size) {
    try {
        return ReadKmtrayPath(buffer, size);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

extern "C" DWORD WINAPI UpdateProduct(LPCSTR path, LPCSTR product) {
    if (!path) return ERROR_INVALID_DATA;
    try {
        std::string line = pwloader::UpdateCommandLine(path, product);
        // CreateProcess may write into the command line, so it gets a copy it owns.
        std::vector<char> writable(line.begin(), line.end());
        writable.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        BOOL started = ::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                        nullptr, nullptr, &startup, &process);
        if (started) {
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        return started ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
