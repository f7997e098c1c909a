#include "setup_log_file.h"

#include <windows.h>

#include <ctime>

#include "win32/handle.h"
#include "win32/sync.h"

namespace {
win::CriticalSection g_logWriting;  // made before any thread of setup's runs
}  // namespace

void SetupLogFile::WriteLogLine(const std::string& message) {
    if (message.empty()) return;
    // One line at a time in this process: the worker and the restart thread
    // log at once (localtime's buffer is shared too).
    win::ScopedLock lock(g_logWriting);
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", local);
    const std::string line = std::string(stamp) + " - " + message + "\r\n";
    // Append access for other processes (a nested setup): a seek to the end
    // and a write let two writers write at the same place, one line over the
    // other.
    win::Handle file(::CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool InstallSetupLogFromEnvironment() {
    static const bool installed = [] {
        char value[MAX_PATH + 1] = {};
        const DWORD n = ::GetEnvironmentVariableA("OVSETUP", value, sizeof value);
        if (n == 0 || n > MAX_PATH || !LoggingRequested(value)) return false;
        static SetupLogFile file;
        SetSetupLogSink(&file);
        return true;
    }();
    return installed;
}
