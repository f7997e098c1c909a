/*
 * Supplies the defaults that TrayServices points at when a run hands in none: a launch decision
 * that reads an override or the stored "LaunchMode", an engine that does nothing, and the real
 * Windows restart. Each factory returns a function-local static by reference, so every caller
 * shares one instance built on its first call. None of the three classes holds state of its own.
 */
#include "services.h"

#include "tray/core/command_line.h"
#include "tray/core/launch_decision.h"
#include "tray/settings.h"

namespace kmtray {

namespace {

// An override, else the stored "LaunchMode" when it is one of the modes,
// else the monitor runs.
class StoredLaunch : public ILaunchDecision {
public:
    bool decideLaunch(TrayOptions& options, HINSTANCE, int* mode) override {
        int stored = -1;
        // Every value from kLaunchMonitorOff to kLaunchOff inclusive counts as a mode; anything
        // outside that range is ignored as if absent.
        const auto isMode = [](int m) { return m >= kmtray::kLaunchMonitorOff && m <= kmtray::kLaunchOff; };
        // An override wins only when it was given and is in range; an out-of-range override falls
        // through to the stored value rather than failing.
        if (options.launchOverrideGiven && isMode(options.launchOverride))
            *mode = options.launchOverride;
        else if (settings::ReadInt("LaunchMode", &stored) && isMode(stored))
            *mode = stored;
        else
            *mode = kmtray::kLaunchMonitorOn;
        // Never reports failure and never touches options: an unreadable or out-of-range stored
        // value just yields kLaunchMonitorOn.
        return true;
    }
};

// connect returns true, so callers go on as though there were an agent to poll, and poll is a
// no-op; every query answers empty or false.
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

class RealRestart : public ISystemRestart {
public:
    void restartWindows(int osVersionClass) override {
        // Only classes 2 to 4 enable SeShutdownPrivilege first; for the others the reboot is
        // requested directly. A step that fails is passed over, and ExitWindowsEx is still called.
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

// Function-local static: built once on first use and shared by every TrayServices that keeps the
// default.
ILaunchDecision& StoredLaunchDecision() {
    static StoredLaunch decision;
    return decision;
}
IMonitorEngine& NoMonitorEngine() {
    static NoEngine engine;
    return engine;
}
ISystemRestart& SystemRestart() {
    static RealRestart restart;
    return restart;
}

}  // namespace kmtray
