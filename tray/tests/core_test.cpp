/*
 * Checks the tray's window-free helpers: command-line parsing and the configured launch override,
 * the OS version class, banner dates, the program of a browser open command, the icon flash
 * sequence, the palette and cutting a tip to a byte limit. Most tests run a table of inputs
 * through one function and tag each failure with the input text.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tray/core/command_line.h"
#include "tray/core/tray_core.h"

using namespace kmtray;

namespace {

// Switch letters match in any case, and blanks and tabs separate switches. Unknown switches and
// bare words are skipped without failing the parse. An /od number past int range comes back as
// 0x7FFFFFFF rather than wrapping.
TEST(TrayCommandLine, Switches) {
    struct Case {
        const char* text;
        bool ok;
        int override_;  // launchOverride, -1 none
        // remindDays expected after parsing; -1 where no switch sets it.
        int remind;
        const char* type;
    } cases[] = {
        {"", true, -1, -1, "update"},
        {"/od", true, 2, 30, "update"},            // no value: 30 days
        {"/od=7", true, 2, 7, "update"},
        {"/od=x7", true, 2, 0, "update"},          // not starting with a digit: 0
        {"/od=99999999999999", true, 2, 0x7FFFFFFF, "update"},
        {"/OU /on", true, 3, -1, "update"},        // a later switch wins
        {"/u /t=", false, -1, -1, ""},             // empty type with /u fails
        {"/t=", true, -1, -1, ""},                 // ... only with /u
        {"/U /T=UPDATE", true, -1, -1, "UPDATE"},
        {"  /u\t/p=KM42  junk /zz=1 ", true, -1, -1, "update"},
    };
    for (const Case& c : cases) {
        TrayOptions o;
        EXPECT_EQ(c.ok, ParseTrayCommandLine(c.text, o)) << c.text;
        // launchOverrideGiven is expected exactly when a row sets an override.
        EXPECT_EQ(c.override_ != -1, o.launchOverrideGiven) << c.text;
        EXPECT_EQ(c.override_, o.launchOverride) << c.text;
        EXPECT_EQ(c.remind, o.remindDays) << c.text;
        EXPECT_EQ(c.type, o.updateType) << c.text;
    }
    // The four flags are asserted together, so this shows only that the set turns them all on
    // while startHidden stays false.
    TrayOptions o;
    ASSERT_TRUE(ParseTrayCommandLine("/n /x /i /r /u /p=a=b /l=DEU /m=OEM1 /v=3", o));
    EXPECT_FALSE(o.startHidden);
    EXPECT_TRUE(o.exitRunning && o.unattended && o.autoStart && o.updateOnly);
    EXPECT_EQ("a=b", o.productArg);  // the value is everything after the first '='
    EXPECT_EQ("DEU", o.languageArg);
    EXPECT_EQ("OEM1", o.oemArg);
    EXPECT_EQ("3", o.versionArg);
}

// A configured mode replaces the parsed one, and -1 leaves it. With mode 2 the second number
// becomes remindDays.
TEST(TrayCommandLine, ConfiguredOverrideWins) {
    TrayOptions o;
    ParseTrayCommandLine("/ou", o);
    ApplyConfiguredOverride(o, 1, 30);
    EXPECT_EQ(1, o.launchOverride);
    ApplyConfiguredOverride(o, -1, 30);  // none configured: unchanged
    EXPECT_EQ(1, o.launchOverride);
    ApplyConfiguredOverride(o, 2, 45);
    EXPECT_EQ(45, o.remindDays);
}

TEST(TrayCore, OsVersionClass) {
    using kmtray::kPlatform9x;
    using kmtray::kPlatformNt;
    EXPECT_EQ(0, kmtray::OsVersionClass(true, kPlatform9x, 4, 0));
    EXPECT_EQ(1, kmtray::OsVersionClass(true, kPlatform9x, 4, 90));
    EXPECT_EQ(2, kmtray::OsVersionClass(true, kPlatformNt, 4, 0));
    EXPECT_EQ(2, kmtray::OsVersionClass(true, kPlatformNt, 6, 1));
    EXPECT_EQ(3, kmtray::OsVersionClass(true, kPlatformNt, 5, 1));
    EXPECT_EQ(3, kmtray::OsVersionClass(true, kPlatformNt, 5, 2));
    EXPECT_EQ(4, kmtray::OsVersionClass(true, kPlatformNt, 5, 0));
    EXPECT_EQ(5, kmtray::OsVersionClass(false, kPlatformNt, 5, 1));
    EXPECT_EQ(5, kmtray::OsVersionClass(true, kPlatformNt, 3, 51));
    EXPECT_EQ(5, kmtray::OsVersionClass(true, 3, 5, 1));
}

// Months 1-12, days 1-31 and years 1970-2038 pass, and blanks may lead a part. An overlong year is
// refused rather than wrapped.
TEST(TrayCore, BannerDate) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2/30/2001", true},  // parts are only range-checked
        {"12/31/2038", true}, {"1/1/1970", true}, {" 1/ 1/1970", true},
        {"13/1/2001", false}, {"1/1/1969", false}, {"1/1/2039", false}, {"0/1/2001", false},
        {"1/32/2001", false}, {"1/0/2001", false}, {"1-1-2001", false}, {"1/1", false},
        {"", false},          {"a/1/2001", false}, {"1/1/99999999999999999999", false},
    };
    for (const Case& c : cases) {
        int m = 0, d = 0, y = 0;
        EXPECT_EQ(c.ok, kmtray::ParseBannerDate(c.text, &m, &d, &y)) << c.text;
    }
    int m = 0, d = 0, y = 0;
    ASSERT_TRUE(kmtray::ParseBannerDate("2/30/2001", &m, &d, &y));
    EXPECT_EQ(2, m);
    EXPECT_EQ(30, d);
    EXPECT_EQ(2001, y);
    EXPECT_FALSE(kmtray::ParseBannerDate(nullptr, &m, &d, &y));
}

// A quoted program loses its quotes and arguments, and an unquoted one ends at the first blank, so
// a leading blank gives an empty result. An unclosed quote takes the rest of the text.
TEST(TrayCore, BrowserProgramOfAnOpenCommand) {
    EXPECT_EQ("C:\\Program Files\\Web\\web.exe", kmtray::BrowserProgram("\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\""));
    EXPECT_EQ("C:\\web.exe", kmtray::BrowserProgram("C:\\web.exe %1"));
    EXPECT_EQ("C:\\web.exe", kmtray::BrowserProgram("C:\\web.exe"));
    EXPECT_EQ("C:\\open quote", kmtray::BrowserProgram("\"C:\\open quote"));  // no closing quote
    EXPECT_EQ("", kmtray::BrowserProgram(""));
    EXPECT_EQ("", kmtray::BrowserProgram(" leading blank"));
}

// For either state the eleven icons are attention twice, then state and attention alternating,
// ending on the state icon as running turns false. The bound of 20 steps only stops a sequence
// that never ends.
TEST(TrayCore, FlashingShowsAttentionTwiceThenAlternatesAndEndsOnTheStateIcon) {
    for (bool warning : {false, true}) {
        const int state = warning ? kmtray::kIconWarning : kmtray::kIconNormal;
        kmtray::FlashSequence flash;
        std::vector<int> shown{flash.start()};
        for (int i = 0; i < 20; ++i) {
            const auto s = flash.step(warning);
            shown.push_back(s.icon);
            if (!s.running) break;
        }
        const int a = kmtray::kIconAttention;
        EXPECT_EQ((std::vector<int>{a, a, state, a, state, a, state, a, state, a, state}), shown);
    }
}

// Compared as a set, so duplicate entries would lower the count. Values keep red in the low byte:
// 0x993366 is red 0x66 = 102, green 0x33 = 51, blue 0x99 = 153.
TEST(TrayCore, PaletteHas236DistinctColoursWithoutTheCubeCornersOrSystemColours) {
    const auto colours = kmtray::NoCollapseColours();
    std::set<std::uint32_t> distinct(colours.begin(), colours.end());
    EXPECT_EQ(236u, distinct.size());
    for (std::uint32_t excluded : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0xFF3300u /* RGB(0,51,255) */})
        EXPECT_EQ(0u, distinct.count(excluded)) << std::hex << excluded;
    EXPECT_EQ(1u, distinct.count(0x993366u));    // RGB(102,51,153)
    EXPECT_EQ(1u, distinct.count(0x040404u));    // grey 4
    EXPECT_EQ(1u, distinct.count(0xFFECCCu));    // RGB(204,236,255)
}

// Bytes 0x81-0x9F and 0xE0-0xFC start a double-byte character, as in code page 932.
bool ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A double-byte character is kept only if both of its bytes fit within 63. After 62 single bytes
// it is dropped whole, and two of them (4 bytes) leave room for 59 of the 70 x's.
TEST(TrayTip, CutAt63BytesWithoutSplittingADoubleByteCharacter) {
    const std::string a62(62, 'a'), a61(61, 'a'), kanji = "\x93\xfa";  // one character, two bytes
    struct Case {
        std::string text, cut;
    } cases[] = {
        {"Keepmark", "Keepmark"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(127, 'a'), std::string(63, 'a')},
        {a62 + kanji, a62},                       // the character would end at byte 64: left out whole
        {a61 + kanji + "b", a61 + kanji},         // ends at byte 63
        {a62 + "\xe0", a62 + "\xe0"},             // a lone lead byte at the end is one byte
        {kanji + kanji + std::string(70, 'x'), kanji + kanji + std::string(59, 'x')},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The lead-byte test is passed in, so the cut follows the given code page rather than the
        // machine's.
        const std::string cut = kmtray::CutToBytes(c.text, kmtray::kTrayTipBytes, ShiftJisLead);
        EXPECT_EQ(c.cut, cut) << c.text.size();
        EXPECT_LE(cut.size(), 63u);
    }
}

}  // namespace
