/*
 * Checks update_choices against fixed inputs: the product table and its icons, the data and
 * download folder fallbacks with fake file-system callbacks that record every folder they are
 * asked to make, the check-result messages, the description limit and the browser command line.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "updates/core/update_choices.h"

namespace updates {
namespace {

TEST(ProductTable, GroupsAndIcons) {
    struct Case {
        const char* key;
        int group;
        int icon;
    } cases[] = {{"keepmark", 0, 155},    {"KeepMark", 0, 155},  {"bwhomepc", 1, 208}, {"EASYSAVE", 1, 208},
                 {"vedoririvuz", 2, 206}, {"burnsmith", 2, 206}, {"letterpath", 3, 207}, {"keepmark2", 4, 213},
                 {"", 4, 213}};
    // Mixed-case keys reach their group too; "keepmark2" and "" match no entry, so both land in
    // group 4 with icon 213.
    for (const Case& c : cases) {
        EXPECT_EQ(IconGroupForProduct(c.key), c.group) << c.key;
        EXPECT_EQ(IconResourceForGroup(IconGroupForProduct(c.key)), c.icon) << c.key;
    }
}

TEST(RunFolders, DataFolderFallsBackToKmtraysFolder) {
    std::set<std::string> made;
    auto make = [&](const std::string& path) {
        made.insert(path);
        // Making a folder fails for any path containing "Locked".
        return path.find("Locked") == std::string::npos;
    };
    EXPECT_EQ(ChooseDataFolder("C:\\Users\\a\\AppData\\", "C:\\KM", make), "C:\\Users\\a\\AppData\\Orvane\\Patchwell");
    EXPECT_EQ(made, (std::set<std::string>{"C:\\Users\\a\\AppData\\Orvane", "C:\\Users\\a\\AppData\\Orvane\\Patchwell"}));
    EXPECT_EQ(ChooseDataFolder("", "C:\\KM", make), "C:\\KM") << "no application-data folder";
    // Making "C:\Locked\Orvane" fails, so the Patchwell level is never tried and kmtray's folder
    // comes back.
    EXPECT_EQ(ChooseDataFolder("C:\\Locked", "C:\\KM", make), "C:\\KM") << "a level cannot be made";
}

TEST(RunFolders, DownloadsGoIntoAFolderOfTheirOwnEndingInABackslash) {
    // Only these three paths count as directories; "C:\Gone" does not.
    std::set<std::string> directories = {"C:\\Temp", "C:\\", "C:\\Full"};
    auto isDirectory = [&](const std::string& path) { return directories.count(path) > 0; };
    std::set<std::string> made;
    auto make = [&](const std::string& path) {
        made.insert(path);
        // Making a folder fails for anything under "C:\Full".
        return path.rfind("C:\\Full", 0) != 0;
    };
    struct Case {
        const char *temporary, *data, *expected;
    } cases[] = {
        {"C:\\Temp\\", "C:\\Data", "C:\\Temp\\Keepmark Updates\\"},
        {"C:\\Temp", "C:\\Data", "C:\\Temp\\Keepmark Updates\\"},
        {"C:\\", "C:\\Data", "C:\\Keepmark Updates\\"},  // a root keeps its separator
        {"C:\\Full\\", "C:\\Data", "C:\\Data\\"},       // the subfolder cannot be made
        {"C:\\Gone\\", "C:\\Data", "C:\\Data\\"},
        {"", "", "C:\\KM\\"},
    };
    // "C:\Full\" passes the directory test but its subfolder cannot be made, so downloads go to
    // "C:\Data\". "C:\Gone\" fails the test and falls back the same way. With both folders empty,
    // kmtray's folder gets the backslash.
    for (const Case& c : cases) EXPECT_EQ(ChooseDownloadFolder(c.temporary, c.data, "C:\\KM", isDirectory, make), c.expected) << c.temporary;
    // "C:\Gone" is absent here because its failed directory test stops the evaluation before
    // makeFolder is called.
    EXPECT_EQ(made, (std::set<std::string>{"C:\\Temp\\Keepmark Updates", "C:\\Keepmark Updates",
                                           "C:\\Full\\Keepmark Updates"}));
}

TEST(CheckMessages, ConnectionAndTrustProblemsHaveTheirOwn) {
    EXPECT_EQ(CheckFailureMessage(0), 0u);
    EXPECT_EQ(CheckFailureMessage(6), 32896u);
    EXPECT_EQ(CheckFailureMessage(7), 32896u);
    EXPECT_EQ(CheckFailureMessage(8), 32913u) << "not verified";
    EXPECT_EQ(CheckFailureMessage(9), 32914u) << "older than accepted";
    EXPECT_EQ(CheckFailureMessage(13), 32915u) << "a development build, not a bad signature";
    EXPECT_EQ(CheckFailureMessage(14), 32917u) << "expired";
    EXPECT_EQ(CheckFailureMessage(15), 32913u) << "another feed's";
    for (unsigned long other : {1ul, 5ul, 10ul}) EXPECT_EQ(CheckFailureMessage(other), 32867u) << other;
    // A 3000-character description is cut to 2047.
    EXPECT_EQ(ClipDescription(std::string(3000, 'd')).size(), 2047u);
}

TEST(OnlinePages, TheBrowsersCommandGetsTheAddress) {
    EXPECT_EQ(BrowserCommandLine("\"C:\\IE\\iexplore.exe\" -nohome", "http://h/a"),
              "\"C:\\IE\\iexplore.exe\" -nohome \"http://h/a\"");
    // Appended unquoted, a page under a folder with a blank would split in two.
    EXPECT_EQ(BrowserCommandLine("\"C:\\IE\\iexplore.exe\"", "C:\\Program Files\\KM\\kmfaq.htm"),
              "\"C:\\IE\\iexplore.exe\" \"C:\\Program Files\\KM\\kmfaq.htm\"");
    // A registered "%1" is replaced in place, and the command's own quotes are kept.
    EXPECT_EQ(BrowserCommandLine("browser.exe \"%1\"", "C:\\KM\\kmfaq.htm"), "browser.exe \"C:\\KM\\kmfaq.htm\"");
}

}  // namespace
}  // namespace updates
