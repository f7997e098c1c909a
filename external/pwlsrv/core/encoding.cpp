/*
 * Strict codecs for the manifest and database texts: base64 and hex digests, lowercase hex output,
 * a 64-bit FNV-1a checksum, bounded decimal numbers and one fixed UTC timestamp form. Each parser
 * writes its output argument only after the whole input is accepted, so a failed call leaves the
 * caller's value as it was. Timestamps convert through day counts since 1970, computed in 400-year
 * Gregorian eras of 146097 days.
 */
#include "external/pwlsrv/core/encoding.h"

#include <cstdio>

namespace pwl {

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // Only whole groups of four are accepted; an empty text decodes to no bytes and returns true.
    if (text.size() % 4 != 0) return false;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // "=" may fill only the third or fourth place of the final group, and once one appears
            // any later non-"=" fails, so "TQ=A" is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding) return false;  // "=" only at the very end
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        // Example: "TQ==" gives values 19 and 16, so group >> 16 is 19*4 + 1 = 77, and the low 16
        // bits are zero as the check below requires.
        const std::uint32_t group = (static_cast<std::uint32_t>(v[0]) << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
        // Bits under the padding must be zero, so one text has one meaning.
        if ((padding == 1 && (group & 0xFF)) || (padding == 2 && (group & 0xFFFF))) return false;
    }
    bytes.swap(out);
    return true;
}

bool ParseSha256(std::string_view text, Sha256Digest& digest) {
    if (text.size() != 64) return false;
    Sha256Digest parsed{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        parsed[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    digest = parsed;
    return true;
}

std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::uint64_t Fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    // Refusing leading zeros gives each value one spelling.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    std::uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Keeps parsed*10 + digit at or below max. With max 255, "255" passes (25 is not above
        // 250/10) and "256" fails (25 is above 249/10).
        if (parsed > (max - digit) / 10) return false;
        parsed = parsed * 10 + digit;
    }
    value = parsed;
    return true;
}

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so the leap day ends the year. Example: 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = y / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil; its only caller passes a non-negative day count.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = z / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// No bounds test here: ParseUtcTime has already checked the length is 20.
bool Digits(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

std::string Formatted(std::int64_t seconds, const char* format, int fields) {
    // Times before 1970 show as the epoch.
    if (seconds < 0) seconds = 0;
    int y = 0;
    unsigned mo = 0, d = 0;
    CivilFromDays(seconds / 86400, y, mo, d);
    const unsigned rest = static_cast<unsigned>(seconds % 86400);
    char text[40];
    // fields tells how many time parts the format reads: 6 with seconds, 5 without.
    if (fields == 6)
        std::snprintf(text, sizeof text, format, y, mo, d, rest / 3600, rest / 60 % 60, rest % 60);
    else
        std::snprintf(text, sizeof text, format, y, mo, d, rest / 3600, rest / 60 % 60);
    return text;
}

}  // namespace

bool ParseUtcTime(std::string_view text, std::int64_t& seconds) {
    // 2027-03-13T15:04:05Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return false;
    unsigned y, mo, d, h, mi, s;
    if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) || !Digits(text, 11, 2, h) ||
        !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s))
        return false;
    // Seconds above 59 are refused, so a leap second doesn't parse; four digits cap the year at
    // 9999.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 2100 is not, so 2100-02-29 fails the day check.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
    // Example: "1970-01-02T00:00:01Z" is 1 * 86400 + 1 = 86401.
    seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

std::string FormatUtcTime(std::int64_t seconds) {
    return Formatted(seconds, "%04d-%02u-%02uT%02u:%02u:%02uZ", 6);
}

std::string FormatUtcTimeForPeople(std::int64_t seconds) {
    return Formatted(seconds, "%04d-%02u-%02u %02u:%02u UTC", 5);
}

}  // namespace pwl
