// Byte encodings of the manifest and the database. Plain C++.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pwl {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Standard base64 with "=" padding, nothing else (no blanks, no line breaks).
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

// Exactly 64 hexadecimal digits, either case.
bool ParseSha256(std::string_view text, Sha256Digest& digest);
std::string ToHex(const std::uint8_t* bytes, std::size_t count);  // lowercase

// FNV-1a, 64 bits: the database's guard against damage, not against anyone.
std::uint64_t Fnv1a64(std::string_view bytes);

// Decimal digits only, no sign, no leading zero unless "0", at most max.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value);

// A UTC time "YYYY-MM-DDTHH:MM:SSZ" (years 1970 to 9999), exactly so, as
// seconds since 1970-01-01T00:00:00Z.
bool ParseUtcTime(std::string_view text, std::int64_t& seconds);
std::string FormatUtcTime(std::int64_t seconds);            // "2027-03-13T15:04:05Z"
std::string FormatUtcTimeForPeople(std::int64_t seconds);   // "2027-03-13 15:04 UTC"

}  // namespace pwl
