/*
 * Tests the setup message tables and the message box layout. ChooseSetupLanguage and
 * FindSetupMessage select a language table and a text by message number; kEnglish holds the
 * expected English texts verbatim. Placeholders counts placeholder kinds so every language can be
 * checked against the English counts. ReplacePlaceholders fills "KEY,VALUE" pairs into a text.
 * CountMessageLines and LayOutMessageBox size the dialog from the text and place its buttons,
 * checked here with traced numbers.
 */
#include "setup/core/messages.h"

#include <gtest/gtest.h>

#include "setup/core/message_layout.h"

namespace {

// Indexed by message number and sized by kSetupMessageCount, so adding a message without adding
// its text here fails to compile.
const char* const kEnglish[kSetupMessageCount] = {
    "Setup",
    "Please wait while setup loads....",
    "Internal Error",
    "Error Code: %04X.%08X",
    "Error",
    "This program does not support the operating system detected.",
    "Warning",
    "Setup cannot find a valid version of this software to upgrade.\nPlease make sure that you are using the "
    "correct upgrade version.\n\n",
    "Setup has detected that the application being installed is running.\nIn order for setup to continue, the "
    "application being installed cannot be running.  Either close the application and choose YES to continue, "
    "or choose NO to exit setup and run Setup again later.",
    "Setup has detected the following incompatible software: \n\n_PRODUCT_NAME_.\n\nIt must be uninstalled "
    "before continuing.\nWould you like to uninstall this now?",
    "Setup has detected a previous installation of _OLD_PRODUCT_NAME_.\n\nTo install _PRODUCT_NAME_ "
    "_PRODUCT_VERSION_, you must first uninstall\nthe existing version of _OLD_PRODUCT_NAME_.\nWould you like to "
    "uninstall _OLD_PRODUCT_NAME_ now?\nChoose Yes to uninstall _OLD_PRODUCT_NAME_.\nChoose No to exit setup.",
    "Setup has detected the following incompatible software: \n\n_PRODUCT_NAME_.\n\nInstallation cannot "
    "continue.  Please see the README for more information.",
    "This program will not install on Windows NT Server.",
    "Setup requires at least version %s of the Windows Installer to run.\nYou will first need to download and "
    "install the Windows Installer from http://www.microsoft.com/downloads.",
    "You must restart your system for the configuration changes made to _PRODUCT_NAME_ to take effect. Click Yes "
    "to restart now or No if you plan to manually restart later.",
    "Insert the floppy disk or CD-ROM for the application you are upgrading.",
    "To continue installing _PRODUCT_NAME_, \nremove the current disk from your drive \nand insert the first "
    "installation disk.",
    "Please insert disk _NUMBER_.",
    "OK", "Cancel", "&Yes", "&No", "&Abort", "&Retry", "&Ignore",
};

// An exact language id wins; otherwise a table with the same primary language (the low ten bits)
// is used, as 0x0807 gives 0x0407; with no such table, or id 0, English 0x0409 is used.
TEST(SetupMessages, LanguageChoice) {
    const struct {
        std::uint16_t user;
        std::uint16_t chosen;
    } cases[] = {
        {0x0407, 0x0407},  // German
        {0x0807, 0x0407},  // Swiss German: the same primary language
        {0x0C0A, 0x080A},  // Spanish (Spain): the Mexican table
        {0x0419, 0x0409},  // Russian: English
        {0x0C04, 0x0804},  // Chinese (Hong Kong): the first Chinese table
        {0x0404, 0x0404},
        {0x0814, 0x0414},  // Norwegian (Nynorsk)
        {0x0000, 0x0409},
    };
    for (const auto& c : cases) {
        const SetupLanguage* language = ChooseSetupLanguage(c.user);
        ASSERT_NE(nullptr, language);
        EXPECT_EQ(c.chosen, language->langId) << std::hex << c.user;
    }
    std::string text;
    EXPECT_TRUE(FindSetupMessage(0x0407, kMsgButtonCancel, text));
    EXPECT_EQ("Abbrechen", text);
    // A message number equal to the count is out of range and is refused.
    EXPECT_FALSE(FindSetupMessage(0x0407, kSetupMessageCount, text));
}

// Non-English texts are stored as bytes in the table's own code page, not as UTF-8, so each sample
// compares raw bytes and also checks the code page recorded with the table.
TEST(SetupMessages, EnglishAsWrittenAndEachTableInItsCodePage) {
    for (unsigned n = 0; n < kSetupMessageCount; ++n) {
        std::string text;
        ASSERT_TRUE(FindSetupMessage(0x0409, n, text));
        EXPECT_EQ(kEnglish[n], text) << n;
    }
    const struct {
        std::uint16_t langId;
        std::uint16_t codePage;
        unsigned number;
        const char* bytes;
    } samples[] = {
        {0x0411, 932, kMsgTitle, "\x83\x5A\x83\x62\x83\x67\x83\x41\x83\x62\x83\x76"},  // "Setup" in Japanese
        {0x0804, 936, kMsgErrorCaption, "\xB4\xED\xCE\xF3"},
        {0x0404, 950, kMsgErrorCaption, "\xBF\xF9\xBB\x7E"},
        {0x0412, 949, kMsgErrorCaption, "\xBF\xC0\xB7\xF9"},
        {0x0407, 1252, kMsgPlatformRefused, "Dieses Programm unterst\xFCtzt das erkannte Betriebssystem nicht."},
    };
    for (const auto& s : samples) {
        const SetupLanguage* language = ChooseSetupLanguage(s.langId);
        ASSERT_EQ(s.langId, language->langId);
        EXPECT_EQ(s.codePage, language->codePage);
        EXPECT_EQ(s.bytes, std::string(language->texts[s.number])) << std::hex << s.langId;
    }
}

// How often each placeholder occurs; "_PRODUCT_NAME_" is not counted inside
// "_OLD_PRODUCT_NAME_".
std::vector<int> Placeholders(const std::string& text) {
    // The order fixes the index of each count; index 0 must stay "_OLD_PRODUCT_NAME_" and index 1
    // "_PRODUCT_NAME_" for the correction below.
    const char* const kinds[] = {"_OLD_PRODUCT_NAME_", "_PRODUCT_NAME_", "_PRODUCT_VERSION_", "_NUMBER_",
                                 "%s", "%04X", "%08X", "&"};
    std::vector<int> counts;
    for (const char* kind : kinds) {
        int count = 0;
        // Searching again from at + 1 counts every occurrence, including ones that overlap.
        for (std::size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1)) ++count;
        counts.push_back(count);
    }
    // Each "_OLD_PRODUCT_NAME_" also contains "_PRODUCT_NAME_". The English text of the
    // previous-installation message has 4 old names and 5 raw "_PRODUCT_NAME_" hits, so the
    // corrected count is 1.
    counts[1] -= counts[0];
    return counts;
}

TEST(SetupMessages, EveryLanguageHasEveryMessageWithTheSamePlaceholders) {
    // kSetupLanguages holds 15 tables; the loop below checks every message of each one.
    ASSERT_EQ(15u, kSetupLanguageCount);
    const std::string kUpgradeDisk =
        "Insert the floppy disk or CD-ROM for the version of _PRODUCT_NAME_ you are upgrading.";
    for (std::size_t i = 0; i < kSetupLanguageCount; ++i) {
        const SetupLanguage& language = kSetupLanguages[i];
        EXPECT_NE(0, language.codePage);
        // These three language ids keep English text for the disk prompts.
        const bool englishDisks = language.langId == 0x0406 || language.langId == 0x040B || language.langId == 0x0414;
        for (unsigned n = 0; n < kSetupMessageCount; ++n) {
            const std::string text = language.texts[n];
            EXPECT_FALSE(text.empty()) << std::hex << language.langId << " " << std::dec << n;
            // Their upgrade-disk prompt is a different English sentence that adds _PRODUCT_NAME_,
            // so its placeholder counts cannot match and the check is skipped.
            if (englishDisks && n == kMsgInsertUpgradeDisk) {
                EXPECT_EQ(kUpgradeDisk, text);
                continue;
            }
            if (englishDisks && (n == kMsgInsertFirstDisk || n == kMsgInsertDiskNumber)) {
                EXPECT_EQ(kEnglish[n], text);
            }
            // Equal counts of every kind, "&" included, keep format strings, placeholders and
            // button accelerators consistent across languages.
            EXPECT_EQ(Placeholders(kEnglish[n]), Placeholders(text)) << std::hex << language.langId << " " << std::dec << n;
        }
        // Every table, translated or not, must keep the download address in the installer-version
        // message.
        EXPECT_NE(std::string::npos, std::string(language.texts[kMsgInstallerTooOld]).find("http://www.microsoft.com/downloads"));
    }
}

// A pair splits at its first comma, so "Key, mark" stays whole. Replacement works on the original
// text, so an inserted value is never searched again. A pair with an unsplittable or empty key is
// ignored.
TEST(SetupMessages, ReplacePlaceholders) {
    const std::string message10 = kEnglish[kMsgPreviousInstallation];
    const std::string expected10 =
        "Setup has detected a previous installation of Old Mark.\n\nTo install Keepmark 2.0.1, you must first "
        "uninstall\nthe existing version of Old Mark.\nWould you like to uninstall Old Mark now?\nChoose Yes to "
        "uninstall Old Mark.\nChoose No to exit setup.";
    const struct {
        std::string text;
        std::vector<std::string> pairs;
        std::string expected;
    } cases[] = {
        {message10, {"_OLD_PRODUCT_NAME_,Old Mark", "_PRODUCT_NAME_,Keepmark", "_PRODUCT_VERSION_,2.0.1"}, expected10},
        // The order of the pairs does not matter.
        {message10, {"_PRODUCT_NAME_,Keepmark", "_PRODUCT_VERSION_,2.0.1", "_OLD_PRODUCT_NAME_,Old Mark"}, expected10},
        // A value is not searched again, for its own key or another.
        {"disk _NUMBER_ of _PRODUCT_NAME_", {"_PRODUCT_NAME_,_NUMBER_ Tools", "_NUMBER_,1"}, "disk 1 of _NUMBER_ Tools"},
        {"{ProductName} /qb", {"{ProductName},Key, mark"}, "Key, mark /qb"},
        {"_NUMBER_", {}, "_NUMBER_"},
        {"_NUMBER_", {"\"bad,1", ",2"}, "_NUMBER_"},  // a pair whose key does not split, or is empty
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplacePlaceholders(c.pairs, text);
        EXPECT_EQ(c.expected, text) << c.text;
    }
}

// CountMessageLines breaks a line at the last space within the limit: "aaaa bbbb cccc" with limit
// 10 gives "aaaa bbbb" (9 wide) and "cccc", so 2 lines and widest 9. A word longer than the limit
// with no space is counted as two lines at its full width.
TEST(MessageLayout, CountsLines) {
    const struct {
        std::string text;
        int limit;
        int lines, widest;
    } cases[] = {
        {"", 10, 1, 0},
        {"short", 10, 1, 5},
        {"one\ntwo\n", 10, 2, 3},                 // a final line break adds no line
        {"one\n\n", 10, 2, 3},                    // but an empty line before it does
        {std::string(300, 'x'), 40, 2, 300},     // no space: one line counted as two
        {"aaaa bbbb cccc", 10, 2, 9},             // broken at the last space within the limit
        {"aaaaaaaaaaaa bb", 10, 2, 10},           // no space within: broken at the first, as wide as the limit
        {"aaaa bbbb cccc dddd eeee", 10, 3, 9},
    };
    for (const auto& c : cases) {
        int lines = 0, widest = 0;
        CountMessageLines(c.text, c.limit, lines, widest);
        EXPECT_EQ(c.lines, lines) << c.text;
        EXPECT_EQ(c.widest, widest) << c.text;
    }
}

// With one 300-character line, textWidth is 209 × 301 / 35 = 1797 and textHeight is 27 × 3 / 2 =
// 40. The dialog then grows by 1797 − 208 in width and 14 in height, and the buttons move down 15.
TEST(MessageLayout, SizesToTheTextAndCentresTheButtons) {
    MessageBoxMetrics m;
    m.textWidth = 208;  // 139 x 16 dialog units at 8 point
    m.textHeight = 26;
    m.dialogWidth = 285;
    m.dialogHeight = 131;
    m.clientWidth = 279;
    m.screenWidth = 800;
    m.buttonWidth = 75;

    // A 300-character word: one line counted as two, sized for 301 characters
    // though that is wider than the screen.
    m.buttonCount = 1;
    MessageBoxLayout l = LayOutMessageBox(m, std::string(300, 'W'));
    EXPECT_EQ(2, l.lines);
    EXPECT_EQ(209 * 301 / 35, l.textWidth);
    EXPECT_EQ(27 * 3 / 2, l.textHeight);
    EXPECT_EQ(285 + l.textWidth - 208, l.dialogWidth);
    EXPECT_EQ(131 + l.textHeight - 26, l.dialogHeight);
    EXPECT_EQ(l.textHeight - 26 + 1, l.buttonsDown);

    // Yes and No under a short text: the dialog is never narrower than its
    // buttons and 32 pixels, and the pair is centred.
    m.buttonCount = 2;
    l = LayOutMessageBox(m, "Go?");
    // Two buttons of 75 with 18 between them need 168 pixels, and the dialog is at least that plus
    // 32, so 200 wide.
    const int buttons = 2 * 75 + 18;
    EXPECT_EQ(buttons + 32, l.dialogWidth);
    // The client area grows by the same amount as the dialog: 279 + 200 − 285 = 194. The first
    // button therefore sits at (194 − 168) / 2 = 13, the second at 13 + 92 = 105, and 14 pixels
    // remain on the right.
    const int client = 279 + l.dialogWidth - 285;
    EXPECT_EQ((client - buttons) / 2, l.buttonLeft[0]);
    EXPECT_EQ(l.buttonLeft[0] + 76 + 16, l.buttonLeft[1]);
    EXPECT_NEAR(l.buttonLeft[0], client - (l.buttonLeft[1] + 75), 2);  // as much room on either side

    m.buttonCount = 3;
    l = LayOutMessageBox(m, "Abort, retry or ignore?");
    // Each further button starts 76 + 16 = 92 pixels after the one before it, so the third is 184
    // past the first.
    EXPECT_EQ(l.buttonLeft[0] + 2 * 76 + 32, l.buttonLeft[2]);
    EXPECT_GE(l.dialogWidth, 3 * 75 + 35 + 32);
}

}  // namespace
