/*
 * Reads banner.ini from the program's folder into one shared object and answers the tray's
 * questions about banners, update checks and the feedback address. load() reads every key of
 * section All into members at once. nextBanner then hands out the banner list one entry at a time,
 * and load rewinds it. The HideBanner and BackupApplet flags live in the settings: banner.ini
 * seeds them the first time, and the two setters change them. The update getters look at Group
 * Policy and at values stored in the settings before banner.ini, so they can answer without the
 * file.
 */
#include "banner_cfg.h"

#include <windows.h>

#include <cstdio>

#include "common/policy_reader.h"
#include "tray/core/tray_core.h"
#include "tray/settings.h"

namespace kmtray {

namespace {

const char kSection[] = "All";

// Gives the running program's path up to and including its last backslash, as "C:\Dir\" for
// "C:\Dir\app.exe". The result is empty when the call fails or the path may have been cut at
// MAX_PATH.
std::string ModuleFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string s(path);
    return s.substr(0, s.rfind('\\') + 1);
}

}  // namespace

CBannerCfg& CBannerCfg::instance() {
    // Built on first use from the program's folder. With an empty folder, path_ is the bare
    // "banner.ini", which the profile functions look for in the Windows folder.
    static CBannerCfg config(ModuleFolder());
    return config;
}

// path_ is built from the member folder_, because the parameter has already been moved from.
CBannerCfg::CBannerCfg(std::string folder) : folder_(std::move(folder)), path_(folder_ + "banner.ini") {}

std::string CBannerCfg::iniString(const char* key) const {
    char buffer[256] = {};
    ::GetPrivateProfileStringA(kSection, key, "", buffer, sizeof buffer, path_.c_str());
    return buffer;
}

int CBannerCfg::iniInt(const char* key) const {
    return static_cast<int>(::GetPrivateProfileIntA(kSection, key, 0, path_.c_str()));
}

// Only says whether the file was found; the full path that was found is thrown away. A result of
// MAX_PATH or more means it did not fit and counts as not found.
bool CBannerCfg::findFile(const std::string& name) const {
    if (name.empty()) return false;
    char found[MAX_PATH + 1] = {};
    char* filePart = nullptr;
    // kmtray's folder first, then the system's usual search.
    if (!folder_.empty()) {
        const DWORD n = ::SearchPathA(folder_.c_str(), name.c_str(), nullptr, MAX_PATH, found, &filePart);
        if (n > 0 && n < MAX_PATH) return true;
    }
    const DWORD n = ::SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, &filePart);
    return n > 0 && n < MAX_PATH;
}

// The setting when it holds a value other than -1; otherwise banner.ini's
// key, written back to the setting as 0 or 1.
bool CBannerCfg::flagFromSettings(const char* name) const {
    // 0xFFFFFFFF, which is -1 as a DWORD, marks a setting left to banner.ini.
    DWORD stored = 0;
    if (settings::ReadFlag(name, &stored) && stored != 0xFFFFFFFFu) return stored != 0;
    // Only 1 in banner.ini turns the flag on; a 2 there is written back as 0.
    const bool value = iniInt(name) == 1;
    settings::WriteFlag(name, value);
    return value;
}

bool CBannerCfg::load() {
    if (::GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    iniString("Customer");  // read, no effect
    updateAddress_ = iniString("UpdateUrl");
    appletBanner_ = iniString("AppletBanner");
    appletBannerAddress_ = iniString("AppletBannerURL");
    feedbackAddress_ = iniString("FeedbackURL");
    bannerInterval_ = iniInt("BannerMillisecs");
    int month = 0, day = 0, year = 0;
    // A BannerDate that does not parse makes load fail after the keys above are stored, leaving
    // loaded_ and the banner list as they were.
    if (!kmtray::ParseBannerDate(iniString("BannerDate").c_str(), &month, &day, &year)) return false;
    // mktime takes the date as local midnight, and tm_isdst -1 lets it work out daylight saving;
    // year 1999 becomes tm_year 99 and month 3 becomes tm_mon 2.
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_isdst = -1;
    bannerDate_ = std::mktime(&date);
    iniString("ProgramVersion");
    updateDelay_ = iniInt("CheckUpdateDelay");
    updateInterval_ = iniInt("CheckUpdateInterval");

    hideBanner_ = flagFromSettings("HideBanner");
    backupApplet_ = flagFromSettings("BackupApplet");

    banners_.clear();
    cursor_ = 0;
    // With IniVersion 2, names come from the keys Banner1, Banner2 and so on up to the first
    // missing key, and a file that is not found is skipped. Otherwise the names are Banner1.gif,
    // Banner2.gif and so on: a missing file before the fifth is skipped, and the first missing one
    // from the fifth on ends the list. So with only Banner1.gif and Banner3.gif present, the loop
    // stops at n 5.
    const bool named = iniInt("IniVersion") == 2;
    char key[32];
    for (int n = 1;; ++n) {
        std::string file;
        if (named) {
            std::snprintf(key, sizeof key, "Banner%d", n);
            file = iniString(key);
            if (file.empty()) break;
        } else {
            std::snprintf(key, sizeof key, "Banner%d.gif", n);
            file = key;
        }
        if (findFile(file)) {
            std::snprintf(key, sizeof key, "Url%d", n);
            const std::string address = iniString(key);
            // A banner whose UrlN key is empty is left out.
            if (!address.empty()) banners_.push_back({file, address});
        } else if (!named && n >= 5) {
            break;
        }
    }
    // The applet banner goes last and is taken even with an empty address.
    if (backupApplet_ && findFile(appletBanner_)) banners_.push_back({appletBanner_, appletBannerAddress_});
    loaded_ = true;
    return true;
}

bool CBannerCfg::hideBanner(bool* value) { return query(hideBanner_, value); }
bool CBannerCfg::backupApplet(bool* value) { return query(backupApplet_, value); }
bool CBannerCfg::bannerInterval(int* value) { return query(bannerInterval_, value); }

// The update values: Group Policy first, then what an install property
// wrote to the settings ("CheckUpdates", "CheckUpdateInterval", "UpdateUrl",
// each taken only when valid as a policy would be), then banner.ini. Either
// of the first two applies without banner.ini.
namespace {

// Whether automatic checks run; *said: a policy or the setting decided it.
bool AutomaticChecks(bool* said) {
    // Both start at 1, so checks count as on when neither a policy nor a setting exists. A policy,
    // when present, decides alone and the setting is not read.
    std::uint32_t fixed = 1;
    DWORD stored = 1;
    *said = policy::ReadNumber(policy::Id::CheckUpdates, &fixed) ||
            (settings::ReadFlag("CheckUpdates", &stored) &&
             policy::CheckNumber(policy::RowFor(policy::Id::CheckUpdates), stored) == policy::Verdict::Valid);
    return fixed != 0 && stored != 0;
}

}  // namespace

bool CBannerCfg::updateAddress(std::string* value) {
    char stored[256] = {};
    // A policy wins, then a stored setting but only when it passes the policy's own check, then
    // banner.ini.
    if (policy::ReadText(policy::Id::UpdateUrl, value)) return true;
    if (settings::ReadString("UpdateUrl", stored, sizeof stored) &&
        policy::CheckText(policy::RowFor(policy::Id::UpdateUrl), stored) == policy::Verdict::Valid) {
        *value = stored;
        return true;
    }
    return query(updateAddress_, value);
}

bool CBannerCfg::feedbackAddress(std::string* value) { return query(feedbackAddress_, value); }

bool CBannerCfg::updateDelay(int* value) {
    bool said = false;
    // No delay is given while automatic checks are off.
    if (!AutomaticChecks(&said)) return false;
    if (query(updateDelay_, value)) return true;
    // Without a value from banner.ini, a delay is given only when a policy or a setting turned
    // checks on.
    if (!said) return false;
    *value = 0;  // turned on without banner.ini: the first check at once
    return true;
}

bool CBannerCfg::updateInterval(int* value) {
    bool said = false;
    std::uint32_t fixed = 0;
    int stored = 0;
    // Unlike updateDelay, checks that are turned off give success with an interval of 0.
    if (!AutomaticChecks(&said)) {
        *value = 0;
    } else if (policy::ReadNumber(policy::Id::CheckUpdateInterval, &fixed)) {
        *value = static_cast<int>(fixed);
    } else if (settings::ReadInt("CheckUpdateInterval", &stored) &&
               policy::CheckNumber(policy::RowFor(policy::Id::CheckUpdateInterval),
                                   static_cast<std::uint32_t>(stored)) == policy::Verdict::Valid) {
        *value = stored;
    } else {
        return query(updateInterval_, value);
    }
    return true;
}

bool CBannerCfg::bannerDate(std::time_t* value) { return query(bannerDate_, value); }

bool CBannerCfg::nextBanner(BannerInfo* banner, bool restart) {
    if (!ensureLoaded()) return false;
    // Once past the end, every call fails until one asks to restart.
    if (restart) cursor_ = 0;
    if (cursor_ >= banners_.size()) return false;
    *banner = banners_[cursor_++];
    return true;
}

bool CBannerCfg::setHideBanner(bool value) {
    // The member changes only after the setting is written, so the member and the stored setting
    // stay the same.
    if (!settings::WriteFlag("HideBanner", value)) return false;
    hideBanner_ = value;
    return true;
}

bool CBannerCfg::setBackupApplet(bool value) {
    if (!settings::WriteFlag("BackupApplet", value)) return false;
    backupApplet_ = value;
    return true;
}

}  // namespace kmtray
