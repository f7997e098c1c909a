// setup.exe for the end-to-end tests: the same program, except that a
// restart is only written down. Under Wine a real ExitWindowsEx would end
// every process of the prefix, the test's own included. Each request appends
// one line, "restart: " and the command line of the run that asked, to the
// file named by KM_RESTART_RECORD (no variable: nothing is written, and
// still nothing restarts).
#include <windows.h>

#include <cstdio>

#include "setup/restart.h"
#include "setup/setup_app.h"

namespace {

class RecordedRestart : public SystemRestart {
public:
    bool EnableShutdownPrivilege() override { return ::EnableShutdownPrivilege(); }
    bool Restart(DWORD&) override {
        char path[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableA("KM_RESTART_RECORD", path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return true;
        if (FILE* file = std::fopen(path, "ab")) {
            std::fprintf(file, "restart: %s\n", ::GetCommandLineA());
            std::fclose(file);
        }
        return true;
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static RecordedRestart recorder;
    SetSystemRestart(&recorder);
    CSetupApp app;
    app.InitInstance();
    return 0;
}
