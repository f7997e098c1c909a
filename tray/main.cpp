// kmtray.exe: the application object does the whole run.
#include <windows.h>

#include <exception>
#include <string>

#include "tray/drive_monitor.h"
#include "tray/launch_dlg.h"
#include "tray/registry_launch_store.h"
#include "tray/tray_app.h"
#include "win32/diagnostic_log.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // kmtray.log in the user's log folder: what the window and dialog
    // barriers swallow, and what ends a run early, leaves a line there.
    const std::string folder = win::UserLogFolder();
    win::DiagnosticLog log(folder.empty() ? std::string() : folder + "\\kmtray.log");
    win::InstallModuleLog(&log);
    log.write(win::kLogInfo, "kmtray starts: \"%s\"", commandLine ? commandLine : "");
    try {
        kmtray::CDriveMonitor engine;
        kmtray::RegistryLaunchDecision launch(kmtray::AskWithLaunchReminder);
        kmtray::CTrayApp::Services services;
        services.engine = &engine;
        services.launch = &launch;
        kmtray::CTrayApp app(instance, services);
        app.initInstance(commandLine);
    } catch (const std::exception& e) {
        log.write(win::kLogError, "the run ended on an exception: %s", e.what());
    } catch (...) {
        log.write(win::kLogError, "the run ended on an unknown exception");
    }
    log.write(win::kLogInfo, "kmtray ends");
    win::InstallModuleLog(nullptr);
    return 0;  // the framework's exit code, whatever the start-up did
}
