// The engine's database pwldb.dat: the serial of the last manifest accepted
// and every download with its status, kept across runs. Plain C++.
//
//   pwldb 1
//   serial N
//   manifest-sha256 HEX      SHA-256 of the signed bytes of manifest N (optional)
//   download NAME            then installed-version, status, path, the
//   ...                      signed manifest it came from (signed-manifest HEX,
//                            manifest-url) and the distribution's fields
//                            (records.h), url as the manifest gives it
//   checksum 16-hex-digits   FNV-1a 64 of every byte before this line
//
// A text that is damaged in any way is refused whole; the engine then starts
// from an empty database.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "external/pwlsrv/core/encoding.h"
#include "external/pwlsrv/core/records.h"

namespace pwl {

struct DownloadRecord {
    Distribution distribution;  // its name is the download's name
    std::string installedVersionName;
    unsigned long status = 0;
    std::string path;  // the local file
    // The signed manifest the distribution came from (the SHA-256 of its
    // signed bytes), kept so that the record can be checked against it; absent
    // in records written before.
    bool haveManifest = false;
    Sha256Digest manifestDigest{};
    std::string manifestUrl;  // where it was fetched; relative urls resolve against it
};

struct DatabaseContent {
    std::uint64_t lastSerial = 0;
    // The accepted manifest's signed bytes, so that a manifest with its serial
    // and other content is told apart. Absent in databases written before.
    bool haveManifestDigest = false;
    Sha256Digest manifestDigest{};
    std::vector<DownloadRecord> downloads;
};

// False when a value would break a line (it cannot, for records that came
// from a parsed manifest and a folder name without line breaks).
bool SerializeDatabase(const DatabaseContent& content, std::string& text);
bool ParseDatabase(std::string_view text, DatabaseContent& content);

}  // namespace pwl
