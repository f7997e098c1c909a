// What the tray program asks of other parts: the update runs, the region
// dialog, the modal dialogs, the launch decision, the system restart, the
// engine behind the status window and the online pages. Tests hand in fakes.
// ITrayApp: what the windows and dialogs ask of the running application.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/core/drive_texts.h"
#include "updates/online_page.h"
#include "updates/update_runner.h"

struct IOKMStorageVolume;

namespace kmtray {

struct TrayOptions;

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
    // options.launchOverride with a stored delayed mode. resources: the module
    // a question to the user comes from.
    virtual bool decideLaunch(TrayOptions& options, HINSTANCE resources, int* mode) = 0;
};

class ISystemRestart {
public:
    virtual ~ISystemRestart() = default;
    virtual void restartWindows(int osVersionClass) = 0;
};

class ITrayApp;

// What the engine side asks of the status window it fills: the texts come
// made, the view only shows them.
class IMonitorView {
public:
    virtual ~IMonitorView() = default;
    virtual const ITrayApp& app() const = 0;
    // The owner of the engine side's dialogs and opened files.
    virtual HWND window() const = 0;
    // A message box over the window with the application's name as caption; the button chosen.
    virtual int showMessage(const std::string& text, UINT flags) = 0;
    virtual bool visible() const = 0;
    // Shows the window as the tray menu's "Open" does.
    virtual void open() = 0;
    // Nothing happens to the icon when it is hidden.
    virtual bool trayIconHidden() const = 0;
    virtual void setTrayIcon(int iconId) = 0;
    virtual void setTrayTip(const std::string& tip) = 0;
    // Visible, and settled since it was built (timer 1 elapsed).
    virtual bool readyForAnimation() const = 0;
    // The scan animation: playing and shown, or stopped and hidden.
    virtual bool scanAnimationShown() const = 0;
    virtual void playScanAnimation() = 0;
    virtual void stopScanAnimation() = 0;
    virtual void setScanCaption(const std::string& caption) = 0;
    // The drive list: its column headings, its rows (each row's cells and the
    // index of its record), the first row selected; the record of a row, and
    // the selected row (-1: none).
    virtual void setDriveColumns(const std::vector<std::string>& headings) = 0;
    virtual void clearDriveRows() = 0;
    virtual void addDriveRow(const std::vector<std::string>& cells, int record) = 0;
    virtual void selectFirstDriveRow() = 0;
    virtual int driveRowRecord(int row) const = 0;
    virtual int selectedDriveRow() const = 0;
    // One drive's labels and graph; nullptr empties the labels and hides the graph.
    virtual void showDriveDetails(const DriveDetails* details) = 0;
};

// The engine side of the status window (drive list, scans, agent).
class IMonitorEngine {
public:
    virtual ~IMonitorEngine() = default;
    // Connect the engine and the agent for dialog; true when there is an agent
    // to poll (timer 2): false when that failed (the engine reports its own
    // messages) or the agent has no backup application to watch.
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

// The defaults of TrayServices where a run hands in none: an override,
// else the stored "LaunchMode", else the monitor on; an engine that shows
// nothing.
ILaunchDecision& StoredLaunchDecision();
IMonitorEngine& NoMonitorEngine();
// The real restart: the shutdown privilege where the system has one, then
// ExitWindowsEx with the reboot flag.
ISystemRestart& SystemRestart();

// The seams of a run. Those left empty are the application's own, on its
// resource module: the update runs on CUpdateRunner, the region dialog, the
// modal dialogs and the online pages.
struct TrayServices {
    IUpdateRunner* updates = nullptr;
    IRegionDialog* region = nullptr;
    ITrayDialogs* dialogs = nullptr;
    ILaunchDecision* launch = &StoredLaunchDecision();
    ISystemRestart* restart = &SystemRestart();
    IMonitorEngine* engine = &NoMonitorEngine();
    IOnlinePages* pages = nullptr;
};

// What kmtray's windows and dialogs ask of the running application.
class ITrayApp {
public:
    virtual HINSTANCE instance() const = 0;
    // The resource module; nullptr until it is loaded.
    virtual HINSTANCE resources() const = 0;
    virtual const std::string& name() const = 0;
    // Every seam set (the application's own in place of those handed in empty).
    virtual const TrayServices& services() const = 0;
    // A message box with the text of message id, insert replacing "%1", and
    // the application's name as caption.
    virtual int messageBox(UINT id, UINT flags = MB_OK | MB_ICONEXCLAMATION, const char* insert = nullptr,
                           HWND owner = nullptr) const = 0;
    // The text of string id, "%1" replaced by insert.
    virtual std::string loadString(UINT id, const char* insert = nullptr) const = 0;
    virtual void restartWindows() const = 0;

protected:
    ~ITrayApp() = default;
};

// The application's own seams, on app's resource module: the options,
// configure and About dialogs; the region dialog over Rgnurls.ini;
// updates::OpenOnlinePage with kmtray's folder and proxy; the update runs on
// the real CUpdateRunner and its wizard.
std::unique_ptr<ITrayDialogs> MakeTrayDialogs(const ITrayApp& app);
std::unique_ptr<IRegionDialog> MakeRegionDialog(const ITrayApp& app);
std::unique_ptr<IOnlinePages> MakeOnlinePages(const ITrayApp& app);
std::unique_ptr<IUpdateRunner> MakeUpdateRunner(const ITrayApp& app);

}  // namespace kmtray
