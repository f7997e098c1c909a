// A stand-in for the installers and uninstallers that setup starts:
//   standin CODE [uninstall KEY] [ini FILE SECTION NAME VALUE] [wait]...
// appends its command line to the file named by KM_STANDIN_RECORD, then
// does what an installer would have done to the machine: "uninstall" removes
// the product's Uninstall entry (HKEY_LOCAL_MACHINE), "ini" writes a value
// into FILE beside this program (the runtime is now new enough for that
// setup description), "wait" waits until the file named by
// KM_STANDIN_RELEASE exists (two minutes at most), as an installer that
// takes its time. Exits with CODE (3010, 1641: a
// restart is due).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
    char record[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableA("KM_STANDIN_RECORD", record, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        if (FILE* file = std::fopen(record, "ab")) {
            std::fprintf(file, "%s\n", ::GetCommandLineA());
            std::fclose(file);
        }
    }
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string verb = argv[i];
        if (verb == "uninstall" && i + 1 < argc) {
            const std::string key = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + argv[++i];
            if (::RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()) != ERROR_SUCCESS) failed = 1;
        } else if (verb == "ini" && i + 4 < argc) {
            const std::string file = Beside(argv[i + 1]);
            if (!::WritePrivateProfileStringA(argv[i + 2], argv[i + 3], argv[i + 4], file.c_str())) failed = 1;
            i += 4;
        } else if (verb == "wait") {
            char file[MAX_PATH] = {};
            const DWORD named = ::GetEnvironmentVariableA("KM_STANDIN_RELEASE", file, MAX_PATH);
            for (int n = 0; named > 0 && named < MAX_PATH && n < 1200 &&
                            ::GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES;
                 ++n)
                ::Sleep(100);
        }
    }
    if (failed) return 2;
    return argc > 1 ? static_cast<int>(std::strtoul(argv[1], nullptr, 0)) : 0;
}
