/*
 * Runs the setup application's InitInstance, then always exits with 0.
 */
#include <windows.h>

#include "setup/setup_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CSetupApp app;
    app.InitInstance();
    return 0;
}
