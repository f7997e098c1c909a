// The signed update manifest (format in docs/update-manifest.md). Plain C++.
// The engine first splits off the signature and verifies it over the body's
// exact bytes; only a verified body is parsed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "external/pwlsrv/core/records.h"

namespace pwl {

constexpr std::size_t kMaxManifestSize = 1024 * 1024;
constexpr std::size_t kMaxDistributions = 500;
extern const char kManifestHeader[];  // "keepmark-update-manifest 2"

enum class ManifestError {
    None,
    TooLarge,
    Unsigned,          // no signature line at the end
    SignatureSyntax,   // a signature line whose value is not base64 of a plausible size
    Syntax,            // a line that breaks the record syntax
    Header,            // not our format or another version of it
    Serial,
    Feed,              // the feed line missing or bad
    Expires,           // the expiry line missing or bad
    UnknownKey,
    DuplicateKey,
    BadValue,
    Incomplete,        // a distribution without a required field
    DuplicateName,
    DuplicateFile,
    TooMany,
};

// A short English name of the error ("bad value"); the publishing tool's
// tests use the same names.
const char* ManifestErrorName(ManifestError error);

struct ManifestProblem {
    ManifestError error = ManifestError::None;
    int line = 0;
    std::string detail;
    std::string ToString() const;
};

struct Manifest {
    std::uint64_t serial = 0;  // grows with every publication
    std::string feed;          // the feed the manifest was published for
    std::int64_t expires = 0;  // UTC seconds since 1970; refused after it
    std::vector<Distribution> distributions;
};

// The body (every byte before the last line) and the signature's bytes from
// the last line "signature BASE64". The signature is as RSA gives it, most
// significant byte first.
bool SplitSignedManifest(std::string_view text, std::string_view& body, std::vector<std::uint8_t>& signature,
                         ManifestProblem& problem);

bool ParseManifestBody(std::string_view body, Manifest& manifest, ManifestProblem& problem);

}  // namespace pwl
