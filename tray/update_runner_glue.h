// The tray's update runs on the real CUpdateRunner: kmtray's settings
// (banner.ini's "UpdateUrl", "DebugLevel", the proxy) and its wizard.
#pragma once
#include "tray/services.h"

IUpdateRunner& TrayUpdateRunner();
