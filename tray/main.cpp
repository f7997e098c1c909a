// kmtray.exe: the application object does the whole run.
#include <windows.h>

#include "tray/drive_monitor.h"
#include "tray/registry_launch_store.h"
#include "tray/tray_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    try {
        kmtray::CDriveMonitor engine;
        kmtray::RegistryLaunchDecision launch;
        CTrayApp::Services services;
        services.engine = &engine;
        services.launch = &launch;
        CTrayApp app(instance, services);
        app.initInstance(commandLine);
    } catch (...) {
        // Nothing useful is left to do; the process ends like any other run.
    }
    return 0;  // the framework's exit code, whatever the start-up did
}
