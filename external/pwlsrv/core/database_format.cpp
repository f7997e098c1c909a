/*
 * Converts DatabaseContent to the line-based pwldb text and back. SerializeDatabase writes the
 * header, the serial, the optional manifest digest, and for each download its fixed lines followed
 * by its distribution fields, then appends an FNV-1a checksum line over everything before it.
 * ParseDatabase checks size, checksum and header before splitting the lines, then walks the
 * records with a small state machine. It fills a local DatabaseContent and moves it to the caller
 * only when all of it is valid, so on failure content is left untouched.
 */
#include "external/pwlsrv/core/database_format.h"

#include <cstdio>
#include <set>

namespace pwl {

namespace {

const char kHeader[] = "pwldb 1\n";

// Rejects control bytes and DEL so that no value can break a line; bytes 0x80 and above pass.
bool Printable(const std::string& value) {
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Formats the FNV-1a 64 hash as 16 zero-padded lowercase hex digits; with "checksum " and the
// newline that is 26 characters, within the 40-byte buffer.
std::string ChecksumLine(std::string_view body) {
    char text[40];
    std::snprintf(text, sizeof text, "checksum %016llx\n", static_cast<unsigned long long>(Fnv1a64(body)));
    return text;
}

}  // namespace

bool SerializeDatabase(const DatabaseContent& content, std::string& text) {
    std::string out = kHeader;
    out += "serial " + std::to_string(content.lastSerial) + "\n";
    if (content.haveManifestDigest)
        out += "manifest-sha256 " + ToHex(content.manifestDigest.data(), content.manifestDigest.size()) + "\n";
    for (const DownloadRecord& r : content.downloads) {
        // A value with a control byte fails the whole serialization and leaves text as it was.
        if (!Printable(r.path) || !Printable(r.installedVersionName) || !Printable(r.distribution.description) ||
            !Printable(r.distribution.arguments))
            return false;
        out += "download " + r.distribution.name + "\n";
        out += "installed-version " + r.installedVersionName + "\n";
        out += "status " + std::to_string(r.status) + "\n";
        out += "path " + r.path + "\n";
        if (r.haveManifest) {
            if (!Printable(r.manifestUrl) || r.manifestUrl.empty()) return false;
            out += "signed-manifest " + ToHex(r.manifestDigest.data(), r.manifestDigest.size()) + "\n";
            out += "manifest-url " + r.manifestUrl + "\n";
        }
        WriteDistributionFields(r.distribution, out);
    }
    // out ends in a newline here, matching the body ParseDatabase cuts off and hashes again.
    out += ChecksumLine(out);
    // The caller's text changes only on success.
    text.swap(out);
    return true;
}

bool ParseDatabase(std::string_view text, DatabaseContent& content) {
    if (text.size() > 16 * 1024 * 1024) return false;
    // The checksum line is the last one and covers all that comes before it.
    if (text.empty() || text.back() != '\n') return false;
    // Searching from size-2 skips the final newline, so lastStart is the newline ending the body;
    // e.g. "a\nchecksum x\n" gives lastStart 1 and body "a\n".
    const std::size_t lastStart = text.rfind('\n', text.size() - 2);
    if (lastStart == std::string_view::npos) return false;
    const std::string_view body = text.substr(0, lastStart + 1);
    if (text.substr(lastStart + 1) != ChecksumLine(body)) return false;
    // The header is compared without its terminating zero.
    if (body.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;

    std::vector<Line> lines;
    int bad = 0;
    if (!SplitLines(body, lines, bad)) return false;
    DatabaseContent parsed;
    // lines[0] is the header; lines[1] must be the serial, at most 2^63-1.
    if (lines.size() < 2 || lines[1].key != "serial" ||
        !ParseUnsigned(lines[1].value, 0x7FFFFFFFFFFFFFFFULL, parsed.lastSerial))
        return false;
    std::size_t first = 2;
    // The digest line is optional but is accepted only right after the serial.
    if (lines.size() > 2 && lines[2].key == "manifest-sha256") {
        if (!ParseSha256(lines[2].value, parsed.manifestDigest)) return false;
        parsed.haveManifestDigest = true;
        first = 3;
    }

    std::set<std::string> names;
    DownloadRecord current;
    FieldSet fields;
    bool open = false, haveInstalled = false, haveStatus = false, havePath = false, haveUrl = false;
    // Finishes the open record: installed-version, status and path must have been seen,
    // signed-manifest and manifest-url must come together, and CompleteDistribution must accept
    // the fields; then all per-record state is reset. With no record open it just succeeds.
    auto close = [&]() {
        if (!open) return true;
        std::string missing;
        if (!haveInstalled || !haveStatus || !havePath || current.haveManifest != haveUrl ||
            !CompleteDistribution(current.distribution, fields, missing))
            return false;
        parsed.downloads.push_back(std::move(current));
        current = DownloadRecord();
        fields = FieldSet();
        open = haveInstalled = haveStatus = havePath = haveUrl = false;
        return true;
    };
    for (std::size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.key == "download") {
            // Each download name must be safe and unique in the file; a duplicate rejects the
            // whole text.
            if (!close() || !IsSafeName(line.value) || !names.insert(std::string(line.value)).second) return false;
            current.distribution.name = line.value;
            open = true;
            continue;
        }
        // Any line other than download before the first record is refused.
        if (!open) return false;
        if (line.key == "installed-version") {
            if (haveInstalled || !IsSafeName(line.value)) return false;
            current.installedVersionName = line.value;
            haveInstalled = true;
        } else if (line.key == "status") {
            std::uint64_t status = 0;
            // Each of these keys may appear once per record; status must be 0 to 65535.
            if (haveStatus || !ParseUnsigned(line.value, 0xFFFF, status)) return false;
            current.status = static_cast<unsigned long>(status);
            haveStatus = true;
        } else if (line.key == "path") {
            if (havePath || line.value.empty()) return false;
            current.path = line.value;
            havePath = true;
        } else if (line.key == "signed-manifest") {
            if (current.haveManifest || !ParseSha256(line.value, current.manifestDigest)) return false;
            current.haveManifest = true;
        } else if (line.key == "manifest-url") {
            if (haveUrl || line.value.empty()) return false;
            current.manifestUrl = line.value;
            haveUrl = true;
        } else if (SetDistributionField(current.distribution, fields, line.key, line.value) != FieldResult::Taken) {
            return false;
        }
    }
    // Closes the last record, so its completeness is checked too.
    if (!close()) return false;
    content = std::move(parsed);
    return true;
}

}  // namespace pwl
