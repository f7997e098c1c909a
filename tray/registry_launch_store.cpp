/*
 * Stores launch-mode values as REG_BINARY in kmtray's settings key and decides the launch mode.
 * RegistryLaunchStore opens the key with a depth count, so nested open and close pairs share one
 * handle; reads and writes fail while it is closed. Integers that policy fixes take precedence
 * over stored ones. decideLaunch returns a mode fixed by policy at once; otherwise it gathers
 * inputs from the options, ProductConfig and policy, runs DecideLaunch over the store, and copies
 * the override state back into the options.
 */
#include "tray/registry_launch_store.h"

#include <cmath>

#include "common/policy_reader.h"
#include "common/product_config.h"
#include "tray/core/command_line.h"
#include "tray/settings.h"
#include "win32/own_keys.h"

namespace kmtray {

RegistryLaunchStore::~RegistryLaunchStore() {
    if (key_) ::RegCloseKey(key_);
}

bool RegistryLaunchStore::open() {
    // Only the outermost open opens the key; each successful open must be matched by a close, and
    // a failed one leaves the depth unchanged.
    if (depth_ == 0 &&
        ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, win::kOwnKeyAccess, &key_) != ERROR_SUCCESS) {
        key_ = nullptr;
        return false;
    }
    ++depth_;
    return true;
}

void RegistryLaunchStore::close() {
    if (depth_ == 0) return;
    if (--depth_ == 0) {
        ::RegCloseKey(key_);
        key_ = nullptr;
    }
}

// A value of another type or size counts as absent: a damaged value then
// reads like a missing one instead of as half a number.
bool RegistryLaunchStore::readBinary(const char* name, void* data, DWORD size) {
    if (!key_) return false;
    DWORD type = 0, got = 0;
    // The first query asks only for type and size, so no data is copied until both match.
    if (::RegQueryValueExA(key_, name, nullptr, &type, nullptr, &got) != ERROR_SUCCESS || type != REG_BINARY ||
        got != size)
        return false;
    return ::RegQueryValueExA(key_, name, nullptr, &type, static_cast<BYTE*>(data), &got) == ERROR_SUCCESS &&
           got == size;
}

bool RegistryLaunchStore::writeBinary(const char* name, const void* data, DWORD size) {
    return key_ && ::RegSetValueExA(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

std::optional<std::int32_t> RegistryLaunchStore::readInteger(const char* name) {
    std::uint32_t fixed = 0;
    // A policy value wins even while the key is closed; it is reinterpreted as signed, so
    // 0xFFFFFFFF reads as -1.
    if (policy::NumberFor(policy::Store::TraySettings, name, &fixed)) return static_cast<std::int32_t>(fixed);
    std::int32_t value = 0;
    if (!readBinary(name, &value, sizeof value)) return std::nullopt;
    return value;
}

bool RegistryLaunchStore::writeInteger(const char* name, std::int32_t value) {
    return writeBinary(name, &value, sizeof value);
}

std::optional<double> RegistryLaunchStore::readDate(const char* name) {
    double value = 0;
    // NaN or an infinity reads as absent, like a damaged value.
    if (!readBinary(name, &value, sizeof value) || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool RegistryLaunchStore::writeDate(const char* name, double value) { return writeBinary(name, &value, sizeof value); }

bool WriteLaunchModeNow(int mode, int days) {
    RegistryLaunchStore store;
    return WriteLaunchMode(store, mode, days, settings::NowDate());
}

bool RegistryLaunchDecision::decideLaunch(TrayOptions& options, HINSTANCE resources, int* mode) {
    // A mode the administrator fixed is taken as it is: no question, no
    // first-start delay, and nothing to store.
    std::uint32_t fixed = 0;
    if (policy::ReadNumber(policy::Id::LaunchMode, &fixed)) {
        *mode = static_cast<int>(fixed);
        return true;
    }
    ProductConfig& config = ProductConfig::instance();
    LaunchInputs in;
    in.autoStart = options.autoStart;
    in.delayDays = config.getInt("LaunchDialogDelay", 0);
    in.delayStarts = config.getInt("LaunchDialogRebootDelay", 0);
    in.overrideGiven = options.launchOverrideGiven;
    in.overrideMode = options.launchOverride;
    // Without "/r=" a postponement chosen in advance lasts the reminder's own 30 days.
    in.remindDays = options.remindDays > 0 ? options.remindDays : 30;
    std::uint32_t days = 0;
    if (policy::ReadNumber(policy::Id::RemindDays, &days)) in.remindDays = static_cast<std::int32_t>(days);
    in.now = settings::NowDate();
    RegistryLaunchStore store;
    AskLaunchMode ask = ask_;
    // Without an injected ask, the question callback is used, and -1 is returned when none is set.
    if (!ask) ask = [this, resources] { return question_ ? question_(resources) : -1; };
    const LaunchOutcome out = DecideLaunch(store, in, ask);
    options.launchOverrideGiven = out.overrideGiven;
    options.launchOverride = out.overrideMode;
    *mode = out.mode;
    return out.ok;
}

}  // namespace kmtray
