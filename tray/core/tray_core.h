// Small decisions of the tray program that need no window: the Windows
// version class, banner.ini's date, the icon flashing and the 8-bit palette.
// Pure code, built natively too.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kmtray {

// Platform ids as the system's version information reports them.
constexpr unsigned kPlatform9x = 1;
constexpr unsigned kPlatformNt = 2;

// 0 Windows 95, 1 later 9x, 2 NT other than 5.x, 3 NT 5.1 and later 5.x,
// 4 NT 5.0, 5 query failed / major below 4 / other platform.
int OsVersionClass(bool queried, unsigned platformId, unsigned major, unsigned minor);

// "month/day/year" with each part only tested against its range
// (month 1-12, day 1-31, year 1970-2038). False otherwise.
bool ParseBannerDate(const char* text, int* month, int* day, int* year);

// The program of a shell open command: the text up to the next double
// quote when it starts with one, otherwise up to the first blank.
std::string BrowserProgram(const std::string& command);

// The tray icon's tooltip as the first-version tray record holds it: at most
// 63 UTF-16 units before its terminator.
constexpr std::size_t kTrayTipUnits = 63;
// text cut to at most maxUnits UTF-16 units, never between the two units of
// a surrogate pair (a character beyond the basic plane stays whole or goes).
std::u16string CutToUtf16Units(const std::u16string& text, std::size_t maxUnits);

// Icon ids of the tray icon.
constexpr int kIconNormal = 155;
constexpr int kIconWarning = 157;
constexpr int kIconAttention = 214;

// The flashing of the tray icon: start() shows the attention icon; each
// timer step gives the icon to show and whether the timer keeps running.
class FlashSequence {
public:
    int start() {
        count_ = 1;
        return kIconAttention;
    }
    struct Step {
        int icon;
        bool running;
    };
    Step step(bool thresholdExceeded);
    int count() const { return count_; }

private:
    int count_ = 0;
};

// Entries 10 to 245 of the fixed 256-colour palette, as 0x00BBGGRR.
std::array<std::uint32_t, 236> NoCollapseColours();

}  // namespace kmtray
