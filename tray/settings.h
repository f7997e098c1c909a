// kmtray's per-machine settings: one registry key under HKEY_LOCAL_MACHINE,
// which the installer creates and kmtray never does. Every operation opens
// the key, does its work and closes it, and returns whether the registry
// calls succeeded; callers decide what absence means.
#pragma once
#include <windows.h>

#include <string>

namespace kmtray {

namespace settings {

// Below HKEY_LOCAL_MACHINE, in our own (32-bit) view: see win32/wow64.h.
extern const char kKeyPath[];

// 4-byte REG_BINARY integers; a value of any other size counts as absent. A
// value Group Policy fixes ("LaunchMode") reads as the policy's.
bool ReadInt(const char* name, int* value);
bool WriteInt(const char* name, int value);
// 8-byte REG_BINARY OLE dates; another size or a value that is not a finite
// number counts as absent.
bool ReadDate(const char* name, double* date);
bool WriteDate(const char* name, double date);
// REG_SZ into a buffer of size bytes (at most size - 1 characters); a value
// that does not fit counts as absent and leaves buffer empty.
bool ReadString(const char* name, char* buffer, DWORD size);
bool WriteString(const char* name, const char* value);
// REG_DWORD 0 or 1; the read gives the stored 32-bit value as it is.
bool ReadFlag(const char* name, DWORD* value);
bool WriteFlag(const char* name, bool value);
bool DeleteValue(const char* name);

// The start-up probe: write "CheckAdmin" and delete it again. True when the
// key can be opened for reading and writing (win::kOwnKeyAccess) and written.
bool ProbeWriteAccess();

// Now as an OLE date in local time, and N days on with the same time of day.
double NowDate();
inline double DaysFromNow(int days) { return NowDate() + days; }

struct ProxySettings {
    bool useProxy = false;
    bool useLogin = false;
    std::string address;
    std::string port;
    std::string user;
    std::string password;  // at most 63 characters
};
// The proxy values are read and written by tray/proxy_settings.h (the
// password with its length kept beside it).

}  // namespace settings

}  // namespace kmtray
