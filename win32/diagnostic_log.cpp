/*
 * Appends leveled, timestamped lines to a text file that several processes may share. The
 * constructor fixes the level and opens a named mutex derived from the path. write formats through
 * writeV, which builds one line and hands it to append. append takes the mutex, opens or creates
 * the file, rotates it at the cap and writes the line. A process-wide slot holds the module log
 * that swallowed exceptions are reported to.
 */
#include "win32/diagnostic_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/hresult.h"

namespace win {

namespace {

// Mutex names may not hold backslashes: the path's hash names it, case
// ignored as the file system does.
std::string MutexNameFor(const std::string& path) {
    // Each byte, lowered from A-Z, is folded in by an xor and then a multiply, so "C:\Logs\a.txt"
    // and "c:\logs\A.TXT" give the same mutex name.
    unsigned long hash = 2166136261u;
    for (char c : path) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 16777619u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "KeepmarkLog_%08lx", hash);
    return name;
}

void MakeFolders(const std::string& file) {
    // The search starts at index 3 to skip a drive root such as "C:\". Each prefix up to a
    // separator is created in turn, and the result of CreateDirectoryA is not checked, so folders
    // that already exist pass.
    for (size_t at = file.find_first_of("\\/", 3); at != std::string::npos; at = file.find_first_of("\\/", at + 1))
        ::CreateDirectoryA(file.substr(0, at).c_str(), nullptr);
}

const char kLevelLetter[] = "EWIV";

DiagnosticLog*& ModuleLogSlot() {
    static DiagnosticLog* log = nullptr;
    return log;
}

void WriteSwallowed(const char* what) {
    if (DiagnosticLog* log = ModuleLogSlot()) log->write(kLogError, "swallowed exception: %s", what);
}

// Holds the named mutex; an owner that died holding it leaves it abandoned,
// which still hands it over.
class MutexHold {
public:
    explicit MutexHold(HANDLE mutex) : mutex_(mutex) {
        // The wait is at most 10 seconds; a timeout or a null mutex leaves held_ false, and the
        // line is not written.
        held_ = mutex_ && ::WaitForSingleObject(mutex_, 10000) != WAIT_TIMEOUT;
    }
    ~MutexHold() {
        if (held_) ::ReleaseMutex(mutex_);
    }
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_;
};

}  // namespace

DiagnosticLog::DiagnosticLog(const std::string& path, int level, unsigned long capBytes)
    : path_(path), cap_(capBytes), mutex_(::CreateMutexA(nullptr, FALSE, MutexNameFor(path).c_str())) {
    const int asked = LogLevelFromEnvironment();
    // The environment can only raise the level: an unset variable gives -1 and keeps level, and
    // the result is never below errors.
    level_ = asked > level ? asked : level;
    if (level_ < kLogError) level_ = kLogError;
}

bool DiagnosticLog::write(int level, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    const bool written = writeV(level, format, args);
    va_end(args);
    return written;
}

bool DiagnosticLog::writeV(int level, const char* format, va_list args) noexcept {
    if (!enabled(level) || path_.empty()) return false;
    char text[1024];
    // Text longer than 1023 characters is cut; vsnprintf always terminates the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    // One entry is one line, whatever the text holds.
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char line[1100];
    const int length = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u [pid %lu tid %lu] %c %s\r\n",
                                     now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                     now.wMilliseconds, ::GetCurrentProcessId(), ::GetCurrentThreadId(),
                                     kLevelLetter[level < 0 ? 0 : level > 3 ? 3 : level], text);
    if (length <= 0) return false;
    try {
        // snprintf returns the length it wanted, so a truncated line is cut to what the buffer
        // holds. The try keeps a std::string allocation failure from leaving this noexcept
        // function.
        return append(std::string(line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1));
    } catch (...) {
        return false;
    }
}

bool DiagnosticLog::append(const std::string& line) noexcept {
    MutexHold hold(mutex_.get());
    if (!hold.held()) return false;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle file(::CreateFileA(path_.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    // The retry after making the folders runs only when the path is missing; any other failure
    // gives up.
    if (!file.valid() && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        // The folder is made with the first line: a run that logs nothing
        // leaves nothing in the user's profile.
        MakeFolders(path_);
        file.reset(::CreateFileA(path_.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    }
    if (!file.valid()) return false;
    const DWORD size = ::GetFileSize(file.get(), nullptr);
    // An empty file is never rotated, so a single line larger than the cap is still written. With
    // a 1 MiB cap, a size of 1 048 000 and a 700-byte line, 1 048 700 > 1 048 576, so the file
    // moves to path.1 first.
    if (size != INVALID_FILE_SIZE && size > 0 && size + line.size() > cap_) {
        // The mutex keeps every writer out, so the file moves once and no
        // line goes into the old copy after it moved.
        file.reset();
        ::MoveFileExA(path_.c_str(), (path_ + ".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        file.reset(::CreateFileA(path_.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        if (!file.valid()) return false;
    }
    DWORD written = 0;
    return ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

int LogLevelFromEnvironment() {
    char value[32];
    const DWORD n = ::GetEnvironmentVariableA("KEEPMARK_LOG", value, sizeof value);
    // A result of n >= the buffer size means the value did not fit.
    if (n == 0 || n >= sizeof value) return -1;
    if (::lstrcmpiA(value, "verbose") == 0) return kLogVerbose;
    char* end = nullptr;
    const long level = std::strtol(value, &end, 10);
    // Only a whole non-negative decimal counts; "2x" or "-1" give -1.
    return end != value && *end == '\0' && level >= 0 ? static_cast<int>(level) : -1;
}

std::string UserLogFolder() {
    char folder[MAX_PATH];
    for (const char* variable : {"LOCALAPPDATA", "APPDATA"}) {
        const DWORD n = ::GetEnvironmentVariableA(variable, folder, sizeof folder);
        // The first variable that is set and fits decides; an empty result means neither one is
        // usable.
        if (n > 0 && n < sizeof folder) return std::string(folder) + "\\Orvane\\Keepmark";
    }
    return std::string();
}

void InstallModuleLog(DiagnosticLog* log) {
    ModuleLogSlot() = log;
    // The swallowed-exception hook is cleared together with the slot, so no report reaches a log
    // that was removed.
    SetModuleExceptionLog(log ? &WriteSwallowed : nullptr);
}

DiagnosticLog* ModuleLog() { return ModuleLogSlot(); }

}  // namespace win
