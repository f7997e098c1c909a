// Versions and installed-version ranges of the update manifest. Plain C++.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pwl {

struct Version {
    std::uint16_t part[4] = {0, 0, 0, 0};

    int Compare(const Version& other) const;
    std::string ToString() const;  // always four parts: "2.1.0.0"
    friend bool operator<(const Version& a, const Version& b) { return a.Compare(b) < 0; }
    friend bool operator==(const Version& a, const Version& b) { return a.Compare(b) == 0; }
};

// One to four decimal parts separated by single dots, each at most 65535;
// missing parts are 0. Nothing else is accepted (no blanks, no signs).
bool ParseVersion(std::string_view text, Version& version);

// What a product reports as its version, e.g. "2.1.0 (build 7)": the longest
// leading run of digits and dots, read strictly.
bool ParseInstalledVersion(std::string_view text, Version& version);

struct VersionRange {
    bool hasLow = false, hasHigh = false;
    Version low, high;  // both inclusive
};

// "low-high" ranges separated by ";", either bound may be left out, or one
// version V for exactly V. The list must not be empty; a low above its high
// is refused.
bool ParseVersionRanges(std::string_view text, std::vector<VersionRange>& ranges);
bool InRanges(const Version& version, const std::vector<VersionRange>& ranges);

}  // namespace pwl
