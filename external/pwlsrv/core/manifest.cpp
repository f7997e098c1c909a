/*
 * Turns a downloaded manifest text into a Manifest in two calls: SplitSignedManifest cuts off the
 * base64 signature on the last line and returns the exact body bytes, and ParseManifestBody reads
 * that body with the shared record syntax. Both reset the ManifestProblem first and on failure
 * fill in an error, a line (0 when none applies) and a detail, which ToString joins into one
 * message. The body needs four fixed leading lines, then distribution blocks whose fields the
 * record helpers check.
 */
#include "external/pwlsrv/core/manifest.h"

#include <set>

namespace pwl {

const char kManifestHeader[] = "keepmark-update-manifest 2";

const char* ManifestErrorName(ManifestError error) {
    switch (error) {
        case ManifestError::None: return "no problem";
        case ManifestError::TooLarge: return "manifest too large";
        case ManifestError::Unsigned: return "manifest not signed";
        case ManifestError::SignatureSyntax: return "signature line unreadable";
        case ManifestError::Syntax: return "line syntax";
        case ManifestError::Header: return "not a version 2 update manifest";
        case ManifestError::Serial: return "serial missing or bad";
        case ManifestError::Feed: return "feed missing or bad";
        case ManifestError::Expires: return "expiry missing or bad";
        case ManifestError::UnknownKey: return "unknown key";
        case ManifestError::DuplicateKey: return "key given twice";
        case ManifestError::BadValue: return "bad value";
        case ManifestError::Incomplete: return "distribution incomplete";
        case ManifestError::DuplicateName: return "distribution name given twice";
        case ManifestError::DuplicateFile: return "file name given twice";
        case ManifestError::TooMany: return "too many distributions";
    }
    // Reached only for values outside the enumerators.
    return "?";
}

namespace {

// Always false, so callers can return it directly.
bool Fail(ManifestProblem& problem, ManifestError error, int line, std::string detail = {}) {
    problem.error = error;
    problem.line = line;
    problem.detail = std::move(detail);
    return false;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string ManifestProblem::ToString() const {
    std::string text = ManifestErrorName(error);
    if (line) text += " at line " + std::to_string(line);
    if (!detail.empty()) text += ": " + detail;
    return text;
}

bool SplitSignedManifest(std::string_view text, std::string_view& body, std::vector<std::uint8_t>& signature,
                         ManifestProblem& problem) {
    problem = {};
    if (text.size() > kMaxManifestSize) return Fail(problem, ManifestError::TooLarge, 0);
    std::string_view rest = text;
    // One trailing "\n" or "\r\n" is ignored, so the signature line need not end with a break.
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    const std::size_t start = rest.rfind('\n') == std::string_view::npos ? 0 : rest.rfind('\n') + 1;
    const std::string_view last = rest.substr(start);
    static const std::string_view kPrefix = "signature ";
    // start 0 means a single line, with no body before the signature.
    if (start == 0 || last.compare(0, kPrefix.size(), kPrefix) != 0)
        return Fail(problem, ManifestError::Unsigned, 0);
    std::vector<std::uint8_t> bytes;
    // 1024- to 8192-bit keys.
    if (!DecodeBase64(last.substr(kPrefix.size()), bytes) || bytes.size() < 128 || bytes.size() > 1024)
        return Fail(problem, ManifestError::SignatureSyntax, 0);
    // The body keeps the line break before the signature line, so it ends with "\n" as SplitLines
    // needs; it is a view into text, which must outlive it.
    body = text.substr(0, start);
    signature.swap(bytes);
    return true;
}

bool ParseManifestBody(std::string_view body, Manifest& manifest, ManifestProblem& problem) {
    problem = {};
    if (body.size() > kMaxManifestSize) return Fail(problem, ManifestError::TooLarge, 0);
    std::vector<Line> lines;
    int bad = 0;
    if (!SplitLines(body, lines, bad)) return Fail(problem, ManifestError::Syntax, bad);
    // The client shows these texts as they are, in its ANSI code page: only
    // printable ASCII means the same everywhere.
    for (const Line& line : lines)
        for (char c : line.value)
            if (static_cast<unsigned char>(c) > 0x7E)
                return Fail(problem, ManifestError::BadValue, line.number, "text outside printable ASCII");
    // The header must be the very first line, not after a blank one; serial, feed and expiry must
    // be the next three non-blank lines, in that order.
    if (lines.empty() || lines[0].number != 1 || lines[0].key != "keepmark-update-manifest" ||
        lines[0].value != "2")
        return Fail(problem, ManifestError::Header, 1);
    Manifest parsed;
    // Serials run from 1 to 2^63-1.
    if (lines.size() < 2 || lines[1].key != "serial" ||
        !ParseUnsigned(lines[1].value, 0x7FFFFFFFFFFFFFFFULL, parsed.serial) || parsed.serial == 0)
        return Fail(problem, ManifestError::Serial, lines.size() < 2 ? 0 : lines[1].number);
    if (lines.size() < 3 || lines[2].key != "feed" || !IsSafeName(lines[2].value))
        return Fail(problem, ManifestError::Feed, lines.size() < 3 ? 0 : lines[2].number);
    parsed.feed = lines[2].value;
    if (lines.size() < 4 || lines[3].key != "expires" || !ParseUtcTime(lines[3].value, parsed.expires))
        return Fail(problem, ManifestError::Expires, lines.size() < 4 ? 0 : lines[3].number);

    std::set<std::string> names, files;
    Distribution current;
    FieldSet fields;
    int opened = 0;  // line of the open distribution, 0 when none
    // Finishes the open distribution: checks completeness (which may derive the file from the
    // url), then file-name uniqueness without regard to case, appends it and resets the working
    // state; does nothing when none is open.
    auto close = [&]() {
        if (!opened) return true;
        std::string missing;
        if (!CompleteDistribution(current, fields, missing))
            return Fail(problem, ManifestError::Incomplete, opened, current.name + ": " + missing);
        if (!files.insert(Lowered(current.file)).second)
            return Fail(problem, ManifestError::DuplicateFile, opened, current.file);
        parsed.distributions.push_back(std::move(current));
        current = Distribution();
        fields = FieldSet();
        opened = 0;
        return true;
    };
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.key == "distribution") {
            if (!close()) return false;
            // Counted after the previous block is appended, so at most kMaxDistributions are kept.
            if (parsed.distributions.size() >= kMaxDistributions)
                return Fail(problem, ManifestError::TooMany, line.number);
            if (!IsSafeName(line.value))
                return Fail(problem, ManifestError::BadValue, line.number, "distribution name");
            // Names are checked for uniqueness without regard to case when a block opens, and a
            // repeat is reported at its own line.
            if (!names.insert(Lowered(line.value)).second)
                return Fail(problem, ManifestError::DuplicateName, line.number, std::string(line.value));
            current.name = line.value;
            opened = line.number;
            continue;
        }
        // Keys before the first distribution line are unknown, as the header lines were taken by
        // index.
        if (!opened) return Fail(problem, ManifestError::UnknownKey, line.number, std::string(line.key));
        switch (SetDistributionField(current, fields, line.key, line.value)) {
            case FieldResult::Taken: break;
            case FieldResult::Unknown:
                return Fail(problem, ManifestError::UnknownKey, line.number, std::string(line.key));
            case FieldResult::Duplicate:
                return Fail(problem, ManifestError::DuplicateKey, line.number, std::string(line.key));
            case FieldResult::Bad:
                return Fail(problem, ManifestError::BadValue, line.number, std::string(line.key));
        }
    }
    // The last block has no later distribution line to close it. manifest is written only here, so
    // a failed parse leaves it untouched; zero distributions are accepted.
    if (!close()) return false;
    manifest = std::move(parsed);
    return true;
}

}  // namespace pwl
