// The manifest's splitter and parser, and the database reader, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "external/pwlsrv/core/database_format.h"
#include "external/pwlsrv/core/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view body;
    std::vector<std::uint8_t> signature;
    pwl::ManifestProblem problem;
    pwl::SplitSignedManifest(text, body, signature, problem);
    pwl::Manifest manifest;
    if (pwl::ParseManifestBody(text, manifest, problem)) {
        // What parsed can be written to the database and read back.
        pwl::DatabaseContent content;
        for (const pwl::Distribution& d : manifest.distributions) {
            pwl::DownloadRecord r;
            r.distribution = d;
            r.installedVersionName = "v";
            r.path = "C:\\x";
            content.downloads.push_back(r);
        }
        std::string stored;
        if (!pwl::SerializeDatabase(content, stored) || !pwl::ParseDatabase(stored, content)) __builtin_trap();
    }
    pwl::DatabaseContent content;
    pwl::ParseDatabase(text, content);
    return 0;
}
