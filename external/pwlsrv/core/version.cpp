/*
 * Parses, orders and prints four-part versions and tests them against lists of inclusive ranges.
 * ParseVersion is the strict reader, and the installed-version trimmer and the range parser both
 * build on it. Compare backs the < and == operators that InRanges relies on. Each parser fills a
 * local result and writes the caller's output only on success, so a refused text leaves it as it
 * was.
 */
#include "external/pwlsrv/core/version.h"

namespace pwl {

int Version::Compare(const Version& other) const {
    for (int i = 0; i < 4; ++i)
        if (part[i] != other.part[i]) return part[i] < other.part[i] ? -1 : 1;
    return 0;
}

std::string Version::ToString() const {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += '.';
        text += std::to_string(part[i]);
    }
    return text;
}

// Parts are read left to right, and parsed starts at all zeros, so "1.2" gives 1.2.0.0. An empty
// part, as in "1..2", ".5" or "3.", fails at the digit count, and so does any character that is
// neither a digit nor a separating dot.
bool ParseVersion(std::string_view text, Version& version) {
    Version parsed;
    int index = 0;
    std::size_t pos = 0;
    for (;;) {
        // This is reached only when a dot follows a fourth part, so "1.2.3.4.5" fails here.
        if (index == 4) return false;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            // The limit is checked after each digit, so a long run such as 9999999999 is refused
            // before value can overflow its 32 bits.
            if (value > 65535) return false;
            ++pos;
            ++digits;
        }
        if (digits == 0) return false;
        parsed.part[index++] = static_cast<std::uint16_t>(value);
        if (pos == text.size()) break;
        if (text[pos] != '.') return false;
        ++pos;
    }
    version = parsed;
    return true;
}

// Digits and dots are kept up to the first other character, and then trailing dots are trimmed.
// "2.1.0 (build 7)" stops at the blank and gives "2.1.0", and "3.x" gives "3". A text that starts
// with a letter leaves an empty prefix, which ParseVersion refuses.
bool ParseInstalledVersion(std::string_view text, Version& version) {
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    while (end > 0 && text[end - 1] == '.') --end;
    return ParseVersion(text.substr(0, end), version);
}

// Each item between semicolons is either one version or a dash pair. An empty item, such as one
// left by a trailing ";", fails because ParseVersion refuses empty text. "-2.0" sets only a high
// bound and "1.0-" only a low one.
bool ParseVersionRanges(std::string_view text, std::vector<VersionRange>& ranges) {
    std::vector<VersionRange> parsed;
    if (text.empty()) return false;
    for (;;) {
        const std::size_t semicolon = text.find(';');
        const std::string_view item = text.substr(0, semicolon);
        VersionRange range;
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!ParseVersion(item, range.low)) return false;
            range.high = range.low;
            range.hasLow = range.hasHigh = true;
        } else {
            const std::string_view low = item.substr(0, dash), high = item.substr(dash + 1);
            if (low.empty() && high.empty()) return false;
            // The assignment sets hasLow only when the text parses, and a parse failure returns at
            // once.
            if (!low.empty() && !(range.hasLow = ParseVersion(low, range.low))) return false;
            if (!high.empty() && !(range.hasHigh = ParseVersion(high, range.high))) return false;
            if (range.hasLow && range.hasHigh && range.high < range.low) return false;
        }
        parsed.push_back(range);
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    // The result is swapped in only after every item has parsed, so a refused list leaves ranges
    // untouched.
    ranges.swap(parsed);
    return true;
}

// Returns true when any single range holds the version. A missing bound is open on that side, and
// an empty list matches nothing.
bool InRanges(const Version& version, const std::vector<VersionRange>& ranges) {
    for (const VersionRange& r : ranges) {
        if (r.hasLow && version < r.low) continue;
        if (r.hasHigh && r.high < version) continue;
        return true;
    }
    return false;
}

}  // namespace pwl
