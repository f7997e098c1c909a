// banner.ini beside kmtray: the banners the status window rotates, the
// update-check delays and addresses, and the two banner flags, which live
// in the settings once they have been taken from the file.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace kmtray {

struct BannerInfo {
    std::string fileName;
    std::string address;
};

class CBannerCfg {
public:
    // The program's object, reading banner.ini in kmtray's folder.
    static CBannerCfg& instance();
    // A configuration read from another folder (ending in a backslash).
    explicit CBannerCfg(std::string folder);

    // Each query loads the file first while no load has succeeded, and
    // fails when the load fails.
    bool hideBanner(bool* value);
    bool backupApplet(bool* value);
    bool bannerInterval(int* value);
    bool updateAddress(std::string* value);
    bool feedbackAddress(std::string* value);
    bool updateDelay(int* value);
    bool updateInterval(int* value);
    // The next banner of the list; restart begins again at the first. Fails
    // past the last entry.
    bool nextBanner(BannerInfo* banner, bool restart);
    bool bannerDate(std::time_t* value);

    // Write the setting; the field follows only when the write succeeded.
    bool setHideBanner(bool value);
    bool setBackupApplet(bool value);

    const std::string& folder() const { return folder_; }

private:
    bool load();
    bool ensureLoaded() { return loaded_ || load(); }
    template <class T>
    bool query(const T& field, T* value) {
        if (!ensureLoaded()) return false;
        *value = field;
        return true;
    }
    std::string iniString(const char* key) const;
    int iniInt(const char* key) const;
    bool findFile(const std::string& name) const;
    bool flagFromSettings(const char* name) const;

    std::string folder_;
    std::string path_;
    bool loaded_ = false;
    std::vector<BannerInfo> banners_;
    size_t cursor_ = 0;
    bool hideBanner_ = false;
    bool backupApplet_ = false;
    int bannerInterval_ = 0;
    int updateDelay_ = 0;
    int updateInterval_ = 0;
    std::string updateAddress_, feedbackAddress_, appletBanner_, appletBannerAddress_;
    std::time_t bannerDate_ = 0;
};

}  // namespace kmtray
