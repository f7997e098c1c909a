#include "services.h"

#include "tray/core/command_line.h"
#include "tray/settings.h"

namespace {

// Update runs arrive with the update engine; until then every run reports
// that it could not be set up, so callers show their failure message.
class UnavailableUpdates : public IUpdateRunner {
public:
    UpdateRunResult run(bool, bool, HWND, const std::string&) override { return UpdateRunResult(); }
    bool forwardCommand(UINT) override { return false; }
};

// Confirmed with no address: start-up then tells the user that no page is
// available, instead of opening something made up.
class UnavailableRegion : public IRegionDialog {
public:
    bool show(HWND, const std::string&, const std::string&, const std::string&, const std::string&,
              std::string* address) override {
        address->clear();
        return true;
    }
};

// Until the launch reminder exists: an override, else the stored
// "LaunchMode" when it is one of the modes, else the monitor runs.
class StoredLaunch : public ILaunchDecision {
public:
    bool decideLaunch(TrayOptions& options, int* mode) override {
        int stored = -1;
        if (options.launchOverrideGiven && options.launchOverride >= 0 && options.launchOverride <= 3)
            *mode = options.launchOverride;
        else if (settings::ReadInt("LaunchMode", &stored) && stored >= 0 && stored <= 3)
            *mode = stored;
        else
            *mode = 1;
        return true;
    }
};

class NoEngine : public IMonitorEngine {
public:
    bool connect(HWND) override { return true; }
    void disconnect() override {}
    void rescanAll(bool) override {}
    void poll() override {}
    bool thresholdExceeded() const override { return false; }
    void clearReportFlag() override {}
    std::string agentName() const override { return std::string(); }
};

// Until the option dialogs exist the commands open nothing, and configure
// reports a cancel, so nothing changes.
class NoDialogs : public ITrayDialogs {
public:
    void about(HWND) override {}
    bool configure(HWND, int*) override { return false; }
};

class RealRestart : public ISystemRestart {
public:
    void restartWindows(int osVersionClass) override {
        if (osVersionClass >= 2 && osVersionClass <= 4) {
            HANDLE token = nullptr;
            if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
                TOKEN_PRIVILEGES privileges = {};
                if (::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
                    privileges.PrivilegeCount = 1;
                    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
                    ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
                }
                ::CloseHandle(token);
            }
        }
        ::ExitWindowsEx(EWX_REBOOT, 0);
    }
};

}  // namespace

IUpdateRunner& UnavailableUpdateRunner() {
    static UnavailableUpdates runner;
    return runner;
}
IRegionDialog& UnavailableRegionDialog() {
    static UnavailableRegion region;
    return region;
}
ILaunchDecision& StoredLaunchDecision() {
    static StoredLaunch decision;
    return decision;
}
IMonitorEngine& NoMonitorEngine() {
    static NoEngine engine;
    return engine;
}
ITrayDialogs& NoTrayDialogs() {
    static NoDialogs dialogs;
    return dialogs;
}
ISystemRestart& SystemRestart() {
    static RealRestart restart;
    return restart;
}
