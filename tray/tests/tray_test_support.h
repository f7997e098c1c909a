// Helpers the tray tests share: the settings key, scratch folders and files.
#pragma once
#include <windows.h>

#include <string>

namespace traytest {

// Creates the settings key (the installer's job) empty, and removes it again.
void ResetSettingsKey();
void RemoveSettingsKey();
void SetRaw(const char* name, DWORD type, const void* data, DWORD size);
bool HasValue(const char* name);
DWORD ValueType(const char* name, DWORD* size);

// A fresh folder under the temporary folder, ending in a backslash.
std::string MakeScratchFolder(const char* tag);
void WriteFile(const std::string& path, const std::string& text);
std::string ExeFolder();

}  // namespace traytest
