#include "external/pwlsrv/engine_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "win32/sync.h"

namespace pwl {

namespace {

win::CriticalSection g_lock;
int g_level = 0;
std::string g_file;

}  // namespace

void SetLogTarget(int level, const char* folder) {
    win::ScopedLock hold(g_lock);
    g_level = level;
    g_file = folder && *folder ? std::string(folder) + "\\pwlsrv.log" : std::string();
}

void Log(int level, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    win::ScopedLock hold(g_lock);
    if (level > g_level || g_file.empty()) return;
    HANDLE file = ::CreateFileA(g_file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace pwl
