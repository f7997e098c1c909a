// What the tray program asks of other parts: the update runs, the region
// dialog, the modal dialogs, the launch decision, the system restart, the
// engine behind the status window and the online pages. Tests hand in fakes.
#pragma once
#include <windows.h>

#include <string>

#include "updates/online_page.h"
#include "updates/update_runner.h"

struct TrayOptions;
struct IOKMStorageVolume;

struct UpdateRunResult {
    CUpdateRunner::Result code = CUpdateRunner::NotSetUp;
    bool exitRequested = false;
};

class IUpdateRunner {
public:
    virtual ~IUpdateRunner() = default;
    virtual UpdateRunResult run(bool automatic, bool installPending, HWND trayDialog,
                                const std::string& productKey) = 0;
    // True when the update wizard took the command (the tray then does not act on it).
    virtual bool forwardCommand(UINT id) = 0;
};

class IRegionDialog {
public:
    virtual ~IRegionDialog() = default;
    // True when confirmed; address is the page to open, empty when there is none.
    virtual bool show(HWND parent, const std::string& product, const std::string& type,
                      const std::string& language, const std::string& oem, std::string* address) = 0;
};

// The status window's two links ("about backup", "questions"): the page on
// the web when its server answers, otherwise its local copy; any failure is
// told to the user over owner.
class IOnlinePages {
public:
    virtual ~IOnlinePages() = default;
    virtual void open(updates::OnlinePage page, const std::string& address, HWND owner) = 0;
};

// The tray dialog's own modal dialogs.
class ITrayDialogs {
public:
    virtual ~ITrayDialogs() = default;
    // True on OK: the engine was given the thresholds and the schedule.
    virtual bool showOptions(HWND parent, IOKMStorageVolume* volume) = 0;
    // True on OK with the launch mode stored; mode receives it.
    virtual bool showConfigure(HWND parent, int* mode) = 0;
    virtual void showAbout(HWND parent) = 0;
};

class ILaunchDecision {
public:
    virtual ~ILaunchDecision() = default;
    // The launch mode of this run; false when the decision failed. May replace
    // options.launchOverride with a stored delayed mode.
    virtual bool decideLaunch(TrayOptions& options, int* mode) = 0;
};

class ISystemRestart {
public:
    virtual ~ISystemRestart() = default;
    virtual void restartWindows(int osVersionClass) = 0;
};

class CTrayApp;

// What the engine side asks of the status window it fills.
class IMonitorView {
public:
    virtual ~IMonitorView() = default;
    virtual CTrayApp& app() = 0;
    virtual HWND window() const = 0;
    // Nothing happens to the icon when it is hidden.
    virtual bool trayIconHidden() const = 0;
    virtual void setTrayIcon(int iconId) = 0;
    virtual void setTrayTip(const std::string& tip) = 0;
    // Visible, and settled since it was built (timer 1 elapsed).
    virtual bool readyForAnimation() const = 0;
    virtual void setScanCaption(const std::string& caption) = 0;
    // The graph of the details: shown with a percent, or hidden.
    virtual void showGraph(bool shown, long percent) = 0;
};

// The engine side of the status window (drive list, scans, agent).
class IMonitorEngine {
public:
    virtual ~IMonitorEngine() = default;
    // Connect the engine and the agent for dialog; false when that failed (the
    // engine reports its own messages).
    virtual bool connect(HWND dialog) = 0;
    virtual void disconnect() = 0;
    virtual void rescanAll(bool force) = 0;
    // Timer 2: poll the backup application.
    virtual void poll() = 0;
    virtual bool thresholdExceeded() const = 0;
    virtual void clearReportFlag() = 0;
    virtual std::string agentName() const = 0;
    // The options dialog's side: the engine's settings interface (nullptr
    // when there is none), the moment before it opens, and its OK.
    virtual IOKMStorageVolume* storageVolume() { return nullptr; }
    virtual void optionsOpening() {}
    virtual void optionsChanged() {}
    // The status window it fills; nullptr when that window goes.
    virtual void attachView(IMonitorView*) {}
    // The status window's messages (engine events, the list's notifications)
    // and commands (scan, report, backup buttons), before the window's own
    // handling; true when handled.
    virtual bool handleMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
    virtual bool handleCommand(WORD /*id*/, WORD /*code*/) { return false; }
};

// The defaults of CTrayApp::Services where a run hands in none: an override,
// else the stored "LaunchMode", else the monitor on; an engine that shows
// nothing.
ILaunchDecision& StoredLaunchDecision();
IMonitorEngine& NoMonitorEngine();
// The options, configure and About dialogs on kmtray's resource module.
ITrayDialogs& StandardTrayDialogs();
// updates::OpenOnlinePage with kmtray's folder and proxy, its messages shown by the running application.
IOnlinePages& TrayOnlinePages();
// The region dialog on kmtray's resource module and Rgnurls.ini.
IRegionDialog& StandardRegionDialog();
// The real restart: the shutdown privilege where the system has one, then
// ExitWindowsEx with the reboot flag.
ISystemRestart& SystemRestart();
