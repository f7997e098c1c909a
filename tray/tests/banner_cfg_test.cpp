// banner.ini through the real INI calls, with the flags in the real registry.
#include "tests/support/win_test_support.h"
#include "tray/banner_cfg.h"

#include <gtest/gtest.h>

#include <vector>

#include "tray/settings.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

// Every test starts from a freshly reset settings key and removes it afterwards; ini writes
// banner.ini under an [All] section, and file writes a stub with a GIF header.
class BannerCfgTest : public ::testing::Test {
protected:
    void SetUp() override {
        traytest::ResetSettingsKey();
    }
    void TearDown() override {
        traytest::RemoveSettingsKey();
    }
    void ini(const std::string& body) { traytest::WriteFile(folder_ + "banner.ini", "[All]\r\n" + body); }
    void file(const std::string& name) { traytest::WriteFile(folder_ + name, "GIF89a"); }
    std::vector<std::string> banners(CBannerCfg& cfg) {
        std::vector<std::string> names;
        BannerInfo b;
        // Walks the list as callers do: first true once, then false until nextBanner returns
        // false, collecting "file|address" pairs.
        for (bool first = true; cfg.nextBanner(&b, first); first = false) names.push_back(b.fileName + "|" + b.address);
        return names;
    }
    kmtest::ScratchTree scratch_{"banner"};
    const std::string folder_ = scratch_.path() + "\\";
};

TEST_F(BannerCfgTest, BannerDateDecidesWhetherTheFileCounts) {
    struct Case {
        const char* date;  // nullptr: no key
        bool ok;
    } cases[] = {{"2/30/2001", true}, {"13/1/2001", false}, {"1/1/1969", false}, {nullptr, false}};
    for (const Case& c : cases) {
        ini(std::string(c.date ? std::string("BannerDate=") + c.date + "\r\n" : "") + "CheckUpdateDelay=3\r\n");
        CBannerCfg cfg(folder_);
        int delay = -1;
        EXPECT_EQ(c.ok, cfg.updateDelay(&delay)) << (c.date ? c.date : "none");
        EXPECT_EQ(c.ok ? 3 : -1, delay);
    }
    // A folder with no banner.ini makes every query fail.
    CBannerCfg missing(folder_ + "nowhere\\");
    bool hide = false;
    EXPECT_FALSE(missing.hideBanner(&hide));
}

TEST_F(BannerCfgTest, ValuesAndRetryUntilALoadSucceeds) {
    CBannerCfg cfg(folder_);
    std::string address;
    // The failed load is not remembered as final, so a later query tries again.
    EXPECT_FALSE(cfg.updateAddress(&address));  // no file yet
    ini("BannerDate=6/15/2004\r\nUpdateUrl=http://u.example/x\r\nFeedbackURL=http://f.example/\r\n"
        "BannerMillisecs=4000\r\nCheckUpdateDelay=0\r\nCheckUpdateInterval=1440\r\nCustomer=c\r\n");
    ASSERT_TRUE(cfg.updateAddress(&address));  // loads on the next query
    EXPECT_EQ("http://u.example/x", address);
    ASSERT_TRUE(cfg.feedbackAddress(&address));
    EXPECT_EQ("http://f.example/", address);
    int n = 0;
    ASSERT_TRUE(cfg.bannerInterval(&n));
    EXPECT_EQ(4000, n);
    ASSERT_TRUE(cfg.updateInterval(&n));
    EXPECT_EQ(1440, n);
    std::time_t date = 0;
    ASSERT_TRUE(cfg.bannerDate(&date));
    std::tm* local = std::localtime(&date);
    // tm_year counts from 1900 and tm_mon from 0, so 104 and 5 are June 2004, at local midnight.
    EXPECT_EQ(104, local->tm_year);
    EXPECT_EQ(5, local->tm_mon);
    EXPECT_EQ(15, local->tm_mday);
    EXPECT_EQ(0, local->tm_hour);

    // Loaded once: later changes to the file are not seen.
    ini("BannerDate=1/1/2001\r\nUpdateUrl=other\r\n");
    ASSERT_TRUE(cfg.updateAddress(&address));
    EXPECT_EQ("http://u.example/x", address);
}

TEST_F(BannerCfgTest, FlagsComeFromTheSettingsUnlessAbsentOrMinusOne) {
    const DWORD all = 0xFFFFFFFFu, zero = 0;
    struct Case {
        const DWORD* stored;  // nullptr: absent
        int ini;
        bool expected;
        DWORD storedAfter;
    } cases[] = {
        {nullptr, 1, true, 1},  // taken from banner.ini, written back
        {nullptr, 2, false, 0}, // only 1 means hide
        {&all, 1, true, 1},     // -1 counts as absent
        {&zero, 1, false, 0},   // a stored 0 wins over banner.ini's 1
    };
    for (const Case& c : cases) {
        traytest::ResetSettingsKey();
        if (c.stored) {
            // Both flags are seeded with the same raw REG_DWORD so that one case covers HideBanner
            // and BackupApplet alike.
            traytest::SetRaw("HideBanner", REG_DWORD, c.stored, 4);
            traytest::SetRaw("BackupApplet", REG_DWORD, c.stored, 4);
        }
        ini("BannerDate=1/1/2001\r\nHideBanner=" + std::to_string(c.ini) + "\r\nBackupApplet=" +
            std::to_string(c.ini) + "\r\n");
        CBannerCfg cfg(folder_);
        // The outputs start opposite to the expected value, so a query that left them untouched
        // would fail the check.
        bool hide = !c.expected, applet = !c.expected;
        ASSERT_TRUE(cfg.hideBanner(&hide));
        ASSERT_TRUE(cfg.backupApplet(&applet));
        EXPECT_EQ(c.expected, hide);
        EXPECT_EQ(c.expected, applet);
        DWORD value = 77;
        // The setting now holds what was decided, including a value taken from banner.ini and
        // written back.
        ASSERT_TRUE(settings::ReadFlag("HideBanner", &value));
        EXPECT_EQ(c.storedAfter, value);
        ASSERT_TRUE(settings::ReadFlag("BackupApplet", &value));
        EXPECT_EQ(c.storedAfter, value);
    }
}

TEST_F(BannerCfgTest, SettersWriteTheSettingAndFollowOnlyWhenTheWriteSucceeded) {
    ini("BannerDate=1/1/2001\r\n");
    CBannerCfg cfg(folder_);
    bool hide = true;
    ASSERT_TRUE(cfg.hideBanner(&hide));
    EXPECT_FALSE(hide);
    ASSERT_TRUE(cfg.setHideBanner(true));
    DWORD value = 0;
    ASSERT_TRUE(settings::ReadFlag("HideBanner", &value));
    EXPECT_EQ(1u, value);
    ASSERT_TRUE(cfg.hideBanner(&hide));
    EXPECT_TRUE(hide);

    // With the key gone, writes fail; the setter then returns false and keeps its cached value.
    traytest::RemoveSettingsKey();
    EXPECT_FALSE(cfg.setHideBanner(false));
    ASSERT_TRUE(cfg.hideBanner(&hide));
    EXPECT_TRUE(hide);  // the failed write left the field alone
    EXPECT_FALSE(cfg.setBackupApplet(true));
}

TEST_F(BannerCfgTest, NumberedBannerList) {
    // Banner 1 missing, 2 present, 3 without an address, 4 missing,
    // 5 missing (ends the list), 6 present but never looked for.
    file("Banner2.gif");
    file("Banner3.gif");
    file("Banner6.gif");
    file("applet.gif");
    ini("BannerDate=1/1/2001\r\nUrl1=u1\r\nUrl2=u2\r\nUrl6=u6\r\nBackupApplet=1\r\n"
        "AppletBanner=applet.gif\r\nAppletBannerURL=ua\r\n");
    CBannerCfg cfg(folder_);
    // Banner1 and Banner4 are missing and Banner3 has no Url3, so they are skipped; Banner5's
    // absence ends the list, and BackupApplet=1 appends the applet banner.
    EXPECT_EQ((std::vector<std::string>{"Banner2.gif|u2", "applet.gif|ua"}), banners(cfg));
    BannerInfo b;
    // After the last entry nextBanner keeps returning false until it is restarted with first true.
    EXPECT_FALSE(cfg.nextBanner(&b, false));  // past the last entry
    ASSERT_TRUE(cfg.nextBanner(&b, true));
    EXPECT_EQ("Banner2.gif", b.fileName);

    // A missing banner 4 does not end the list while 5 exists.
    file("Banner5.gif");
    // again is built before banner.ini is rewritten; because it loads lazily, it reads the new
    // file, which has no BackupApplet and so adds no applet entry.
    CBannerCfg again(folder_);
    ini("BannerDate=1/1/2001\r\nUrl2=u2\r\nUrl5=u5\r\nUrl6=u6\r\n");
    EXPECT_EQ((std::vector<std::string>{"Banner2.gif|u2", "Banner5.gif|u5", "Banner6.gif|u6"}), banners(again));
}

TEST_F(BannerCfgTest, NamedBannerListGoesOnPastMissingFilesAndEndsAtAnEmptyKey) {
    file("second.gif");
    file("fourth.gif");
    // With IniVersion=2 the file names come from the BannerN keys: missing.gif is skipped, and the
    // empty Banner3 ends the list before fourth.gif.
    ini("BannerDate=1/1/2001\r\nIniVersion=2\r\nBanner1=missing.gif\r\nUrl1=u1\r\nBanner2=second.gif\r\n"
        "Url2=u2\r\nBanner3=\r\nBanner4=fourth.gif\r\nUrl4=u4\r\n");
    CBannerCfg cfg(folder_);
    EXPECT_EQ((std::vector<std::string>{"second.gif|u2"}), banners(cfg));
}

}  // namespace
