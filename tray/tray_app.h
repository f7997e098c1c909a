// kmtray's application object: the start-up sequence, the resource module,
// message boxes by message id, and the message loop of the tray dialog.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "tray/core/command_line.h"
#include "tray/core/launch_decision.h"
#include "tray/services.h"

namespace kmtray {

class CTrayApp : public ITrayApp {
public:
    using Services = TrayServices;

    CTrayApp(HINSTANCE instance, const Services& services);
    ~CTrayApp();
    CTrayApp(const CTrayApp&) = delete;
    CTrayApp& operator=(const CTrayApp&) = delete;

    // The whole run; 0 or 1 as the start-up ended (the process exit code is 0).
    int initInstance(const char* commandLine);

    HINSTANCE instance() const override { return instance_; }
    HINSTANCE resources() const override { return resources_; }
    const std::string& name() const override { return name_; }
    const TrayOptions& options() const { return options_; }
    bool canWriteSettings() const { return canWriteSettings_; }
    int osVersionClass() const { return osVersionClass_; }
    const Services& services() const override { return services_; }

    // Without the text of message id (no resource module), the built-in
    // English text, or an empty one.
    int messageBox(UINT id, UINT flags = MB_OK | MB_ICONEXCLAMATION, const char* insert = nullptr,
                   HWND owner = nullptr) const override;
    // Without the resource module only the few start-up messages have a (built-in) text.
    std::string loadString(UINT id, const char* insert = nullptr) const override;

    void restartWindows() const override { services_.restart->restartWindows(osVersionClass_); }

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

    HINSTANCE instance_;
    Services services_;
    // The seams of the application's own that services_ points to.
    std::unique_ptr<IUpdateRunner> ownUpdates_;
    std::unique_ptr<IRegionDialog> ownRegion_;
    std::unique_ptr<ITrayDialogs> ownDialogs_;
    std::unique_ptr<IOnlinePages> ownPages_;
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

}  // namespace kmtray
