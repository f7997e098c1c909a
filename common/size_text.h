// Sizes and counts as text, the same in every window of the product: the
// status window's drive figures, the drive report and the update wizard.
// Plain C++.
#pragma once
#include <cstdint>
#include <string>

namespace km {

// Unit texts of the size text (the resource module's, in the user's language).
struct SizeUnits {
    std::string bytes, kilobytes, megabytes, gigabytes;
};
// "1.5 KB", "3.0 MB", "1024 bytes": a size rounded to the unit that shows it best.
std::string FormatSize(std::uint64_t bytes, const SizeUnits& units);
// Decimal text with a comma between groups of three digits: 1,234,567.
std::string FormatThousands(std::int64_t n);

}  // namespace km
