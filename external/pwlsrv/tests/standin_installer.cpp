// A stand-in installer for the engine's tests. Started as "NAME.exe ARGS", it
// appends its arguments as one line to "NAME.exe.ran" beside itself, then
// exits with the code given by "/exit=N" (0 without one). Its version
// resource says 2.5.0.0, which a plug-in description can read.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    char self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::string line;
    int code = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
        if (std::strncmp(argv[i], "/exit=", 6) == 0) code = std::atoi(argv[i] + 6);
    }
    line += "\r\n";
    HANDLE file = ::CreateFileA((std::string(self) + ".ran").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return code;
}
