// The record syntax the manifest and the database share, and the
// distribution record itself. Plain C++.
//
// A text is lines ending with "\n" (a "\r" before it is dropped). A line is a
// key of lowercase letters, digits and "-", one blank, and a value of
// printable bytes that runs to the end of the line. Blank lines are skipped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "external/pwlsrv/core/encoding.h"
#include "external/pwlsrv/core/version.h"

namespace pwl {

constexpr std::size_t kMaxLineLength = 4096;
constexpr std::size_t kMaxDescriptionLength = 2047;
constexpr std::uint64_t kMaxDownloadSize = 0xFFFFFFFEu;  // 0xFFFFFFFF is "unknown"

struct Line {
    int number = 0;  // from 1
    std::string_view key, value;
};

// Splits a whole text into lines; false (with the line number in bad) when a
// line breaks the syntax or the text does not end with a line break.
bool SplitLines(std::string_view text, std::vector<Line>& lines, int& bad);

// A distribution: one update the server offers for a range of installed versions.
struct Distribution {
    std::string name;         // unique in a manifest; also the database key
    std::string product;      // product key, compared without regard to case
    std::string installedText;
    std::vector<VersionRange> installed;
    std::string versionText;
    Version version;
    std::uint64_t size = 0;
    std::string sha256Text;
    Sha256Digest sha256{};
    std::string url;          // absolute http:// or relative to the manifest's folder
    std::string file;         // local file name; its extension says how it installs
    std::string description;  // one line
    std::string arguments;    // added to the installer's command line
};

enum class FieldResult { Taken, Unknown, Bad, Duplicate };

// Distribution fields seen so far, to refuse duplicates and find missing ones.
struct FieldSet {
    unsigned seen = 0;
};

FieldResult SetDistributionField(Distribution& d, FieldSet& fields, std::string_view key, std::string_view value);
// Checks that every required field came; fills the file name from the URL
// when none was given. The name of the first missing or bad field in problem.
bool CompleteDistribution(Distribution& d, const FieldSet& fields, std::string& problem);
// The distribution's fields as record lines, in a fixed order.
void WriteDistributionFields(const Distribution& d, std::string& out);

// Letters, digits, ".", "_" and "-", 1 to 64 characters, not starting with ".".
bool IsSafeName(std::string_view name);
// A safe name that ends in ".msi" or ".exe" (either case).
bool IsInstallerFileName(std::string_view name);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pwl
