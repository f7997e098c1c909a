// kmtray's application object: the start-up sequence, the resource module,
// message boxes by message id, and the message loop of the tray dialog.
#pragma once
#include <windows.h>

#include <string>

#include "tray/core/command_line.h"
#include "tray/core/launch_decision.h"
#include "tray/services.h"
#include "tray/update_runner_glue.h"

class CTrayDlg;

class CTrayApp {
public:
    struct Services {
        IUpdateRunner* updates = &TrayUpdateRunner();
        IRegionDialog* region = &StandardRegionDialog();
        ITrayDialogs* dialogs = &StandardTrayDialogs();
        ILaunchDecision* launch = &StoredLaunchDecision();
        ISystemRestart* restart = &SystemRestart();
        IMonitorEngine* engine = &NoMonitorEngine();
        IOnlinePages* pages = &TrayOnlinePages();
    };

    CTrayApp(HINSTANCE instance, const Services& services);
    ~CTrayApp();
    CTrayApp(const CTrayApp&) = delete;
    CTrayApp& operator=(const CTrayApp&) = delete;

    // The whole run; 0 or 1 as the start-up ended (the process exit code is 0).
    int initInstance(const char* commandLine);

    // The running application, for the dialogs.
    static CTrayApp* current() { return current_; }

    HINSTANCE instance() const { return instance_; }
    HINSTANCE resources() const { return resources_; }
    const std::string& name() const { return name_; }
    const TrayOptions& options() const { return options_; }
    bool canWriteSettings() const { return canWriteSettings_; }
    int osVersionClass() const { return osVersionClass_; }
    const Services& services() const { return services_; }

    // A message box with the text of message id (the built-in English text,
    // or empty, when it cannot be loaded), insert replacing "%1", and the application's name as caption.
    int messageBox(UINT id, UINT flags = MB_OK | MB_ICONEXCLAMATION, const char* insert = nullptr,
                   HWND owner = nullptr) const;
    // The text of string id, "%1" replaced by insert; without the resource
    // module only the few start-up messages have a (built-in) text.
    std::string loadString(UINT id, const char* insert = nullptr) const;

    void restartWindows() { services_.restart->restartWindows(osVersionClass_); }

    // Sets resources (still the caller's to free) and name directly, for a
    // tray dialog made in a test.
    void useResources(HINSTANCE resources, const std::string& name);

    // Registers KM_TRAY_WINDOW_CLASS ("KeepmarkWndClass") as a copy of the dialog class.
    static bool registerWindowClass(HINSTANCE instance);

private:
    bool loadResources();
    bool ensureButtonControl();
    bool checkSingleInstance();
    void runTrayDialog(kmtray::LaunchMode launchMode);
    void unloadResources();
    void cleanUp();

    static CTrayApp* current_;
    HINSTANCE instance_;
    Services services_;
    HINSTANCE resources_ = nullptr;
    bool ownsResources_ = false;
    bool oleInitialised_ = false;
    std::string name_ = "kmtray";
    TrayOptions options_;
    bool canWriteSettings_ = false;
    int osVersionClass_ = 5;
    HANDLE localMutex_ = nullptr;
    HANDLE globalMutex_ = nullptr;
};

// The Windows version class of the running system.
int QueryOsVersionClass();
// Opens address in the browser registered for .htm documents; message 32900
// when there is none. False when it could not.
bool OpenInBrowser(const std::string& address, HWND owner = nullptr);
// The region dialog of the running application; once confirmed, its page in
// the browser, or message 32843 when it gave no address.
void OpenRegionPage(HWND owner, const std::string& product, const std::string& type,
                    const std::string& language = std::string(), const std::string& oem = std::string());
