// A stand-in kmtray for the launcher's tests: writes the command line it was
// started with into "cmdline.txt" beside itself, then exits.
#include <windows.h>

#include <cstring>
#include <string>

int main() {
    char self[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::string path(self, length);
    path.resize(path.find_last_of('\\') + 1);
    std::string temporary = path + "cmdline.tmp";
    const char* line = ::GetCommandLineA();
    HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    ::CloseHandle(file);
    // Renamed when complete, so the test never reads half a line.
    return ::MoveFileExA(temporary.c_str(), (path + "cmdline.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
