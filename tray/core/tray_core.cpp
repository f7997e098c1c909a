/*
 * Small independent helpers for the tray. They map an OS version to a class, parse a banner date,
 * take a browser's program from its command, and cut UTF-16 text. FlashSequence steps an icon
 * flash through its own count_, and NoCollapseColours builds a fixed colour table.
 */
#include "tray_core.h"

#include <cctype>
#include <cstddef>

namespace kmtray {

// A failed query or a major version below 4 gives 5. On the 9x platform, 4.0 gives 0 and anything
// else gives 1. Other non-NT platforms give 5. On NT, a major other than 5 gives 2, 5.0 gives 4
// and 5.x gives 3.
int OsVersionClass(bool queried, unsigned platformId, unsigned major, unsigned minor) {
    if (!queried || major < 4) return 5;
    if (platformId == kPlatform9x) return minor == 0 && major == 4 ? 0 : 1;
    if (platformId != kPlatformNt) return 5;
    if (major != 5) return 2;
    return minor == 0 ? 4 : 3;
}

namespace {

// Blanks, then at least one digit; at most nine digits count, so that the
// number cannot overflow (a longer one is out of every range anyway).
bool ReadNumber(const char*& p, int* value) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (n < 1000000000) n = n * 10 + (*p - '0');
    *value = static_cast<int>(n > 1000000000 ? 1000000000 : n);
    return true;
}

}  // namespace

bool ParseBannerDate(const char* text, int* month, int* day, int* year) {
    if (!text) return false;
    const char* p = text;
    int m = 0, d = 0, y = 0;
    // The format is m/d/y with blanks allowed before each number but not before a '/'. Text after
    // the year is ignored.
    if (!ReadNumber(p, &m) || *p++ != '/') return false;
    if (!ReadNumber(p, &d) || *p++ != '/') return false;
    if (!ReadNumber(p, &y)) return false;
    // Days are not checked against the month, so "2/30/2000" passes. The outputs are written only
    // on success.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970 || y > 2038) return false;
    *month = m;
    *day = d;
    *year = y;
    return true;
}

// "\"C:\\Prog Files\\b.exe\" -x" gives the path without quotes. An unclosed quote gives the rest
// of the text, and an unquoted command gives its text up to the first space.
std::string BrowserProgram(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        const std::string::size_type end = command.find('"', 1);
        return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return command.substr(0, command.find(' '));
}

std::u16string CutToUtf16Units(const std::u16string& text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    std::size_t end = maxUnits;
    // The first unit of a pair whose second would be cut off goes with it.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    return text.substr(0, end);
}

// The icons alternate normal then attention: even counts show normal, odd counts show attention.
// After ten steps count_ is 10 and every further step returns the normal or warning icon with
// false, without counting, until count_ is reset.
FlashSequence::Step FlashSequence::step(bool thresholdExceeded) {
    const int normal = thresholdExceeded ? kIconWarning : kIconNormal;
    if (count_ % 2 == 1) {
        ++count_;
        return {kIconAttention, true};
    }
    if (count_ >= 10) return {normal, false};
    ++count_;
    return {normal, true};
}

// Six levels give 216 colours. Dropping the 8 corners and the 4 listed colours leaves 204, the 24
// greys make 228, and the 8 tints make 236. The lists must keep that sum, or n runs past the
// array.
std::array<std::uint32_t, 236> NoCollapseColours() {
    std::array<std::uint32_t, 236> colours{};
    std::size_t n = 0;
    auto rgb = [](unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); };
    const unsigned levels[] = {0, 51, 102, 153, 204, 255};
    for (unsigned r : levels)
        for (unsigned g : levels)
            for (unsigned b : levels) {
                // A corner is any colour whose three channels are each 0 or 255.
                const bool corner = (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
                const std::uint32_t c = rgb(r, g, b);
                if (corner || c == rgb(0, 51, 255) || c == rgb(0, 255, 51) || c == rgb(51, 0, 255) ||
                    c == rgb(51, 255, 0))
                    continue;
                colours[n++] = c;
            }
    const unsigned greys[] = {4,  8,  12, 17,  22,  28,  34,  41,  57,  66,  77,  85,
                              95, 119, 134, 150, 178, 203, 215, 221, 227, 234, 241, 248};
    for (unsigned g : greys) colours[n++] = rgb(g, g, g);
    const std::uint32_t tints[] = {rgb(239, 214, 198), rgb(173, 169, 144), rgb(165, 0, 33),   rgb(214, 0, 147),
                                   rgb(255, 80, 80),   rgb(255, 124, 128), rgb(231, 231, 214), rgb(204, 236, 255)};
    for (std::uint32_t t : tints) colours[n++] = t;
    return colours;
}

}  // namespace kmtray
