/*
 * The line record syntax and the distribution record shared by the manifest and the database.
 * SplitLines cuts a text into key/value views; SetDistributionField stores one field at a time and
 * marks each accepted one as a bit in a FieldSet so repeats are refused; CompleteDistribution then
 * checks the required bits and derives a missing file name from the url. WriteDistributionFields
 * writes the fields back in a fixed order, which the pending-record check compares as text.
 */
#include "external/pwlsrv/core/records.h"

namespace pwl {

namespace {

bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
// Bytes above 0x7E pass here; the manifest parser refuses them on its own.
bool IsValueChar(unsigned char c) { return c >= 0x20 && c != 0x7F; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One bit per field; the six required ones take bits 1 to 32 in the order CompleteDistribution
// names them.
enum Field : unsigned {
    kProduct = 1, kInstalled = 2, kVersion = 4, kSize = 8, kSha256 = 16, kUrl = 32,
    kFile = 64, kDescription = 128, kArguments = 256,
};
constexpr unsigned kRequired = kProduct | kInstalled | kVersion | kSize | kSha256 | kUrl;

bool IsSafeUrl(std::string_view url) {
    if (url.empty() || url.size() > 1024) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F || c == '\\') return false;
    if (url.compare(0, 7, "http://") == 0) return url.size() > 7;
    // Relative: a path below the manifest's folder or the server's root.
    return url.find("://") == std::string_view::npos && url.compare(0, 2, "//") != 0;
}

std::string_view LastSegment(std::string_view url) {
    const std::size_t cut = url.find_first_of("?#");
    url = url.substr(0, cut);
    const std::size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

}  // namespace

bool SplitLines(std::string_view text, std::vector<Line>& lines, int& bad) {
    lines.clear();
    int number = 0;
    while (!text.empty()) {
        ++number;
        // bad is set before each check so any false return names the current line; it is cleared
        // only on success.
        bad = number;
        const std::size_t end = text.find('\n');
        // A last line without "\n" fails; an empty text succeeds with no lines.
        if (end == std::string_view::npos) return false;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() > kMaxLineLength) return false;
        const std::size_t blank = line.find(' ');
        // The first blank splits key from value, so the key is non-empty and the value may be
        // empty or hold more blanks.
        if (blank == 0 || blank == std::string_view::npos) return false;
        // key and value are views into text, which must outlive lines.
        Line parsed{number, line.substr(0, blank), line.substr(blank + 1)};
        for (char c : parsed.key)
            if (!IsKeyChar(c)) return false;
        for (char c : parsed.value)
            if (!IsValueChar(static_cast<unsigned char>(c))) return false;
        lines.push_back(parsed);
    }
    bad = 0;
    return true;
}

FieldResult SetDistributionField(Distribution& d, FieldSet& fields, std::string_view key, std::string_view value) {
    struct Known {
        const char* key;
        unsigned bit;
    };
    static const Known kKnown[] = {{"product", kProduct}, {"installed", kInstalled}, {"version", kVersion},
                                   {"size", kSize}, {"sha256", kSha256}, {"url", kUrl}, {"file", kFile},
                                   {"description", kDescription}, {"arguments", kArguments}};
    unsigned bit = 0;
    for (const Known& k : kKnown)
        if (key == k.key) bit = k.bit;
    if (!bit) return FieldResult::Unknown;
    if (fields.seen & bit) return FieldResult::Duplicate;
    // d takes the value even when its check fails; only the Bad result and the unset bit show
    // that.
    bool ok = true;
    switch (bit) {
        case kProduct:
            ok = IsSafeName(value);
            d.product = value;
            break;
        case kInstalled:
            ok = ParseVersionRanges(value, d.installed);
            d.installedText = value;
            break;
        case kVersion:
            ok = ParseVersion(value, d.version);
            d.versionText = value;
            break;
        case kSize:
            // Size keeps no text; with leading zeros refused, std::to_string writes back the same
            // digits.
            ok = ParseUnsigned(value, kMaxDownloadSize, d.size);
            break;
        case kSha256:
            ok = ParseSha256(value, d.sha256);
            // The digest text is normalized to lowercase hex, so an uppercase sha256 line is
            // written back lowercase.
            d.sha256Text = ToHex(d.sha256.data(), d.sha256.size());
            break;
        case kUrl:
            ok = IsSafeUrl(value);
            d.url = value;
            break;
        case kFile:
            ok = IsInstallerFileName(value);
            d.file = value;
            break;
        case kDescription:
            ok = value.size() <= kMaxDescriptionLength;
            d.description = value;
            break;
        case kArguments:
            ok = value.size() <= 1024;
            d.arguments = value;
            break;
    }
    if (!ok) return FieldResult::Bad;
    fields.seen |= bit;
    return FieldResult::Taken;
}

bool CompleteDistribution(Distribution& d, const FieldSet& fields, std::string& problem) {
    static const char* const kNames[] = {"product", "installed", "version", "size", "sha256", "url"};
    for (unsigned i = 0; i < 6; ++i) {
        if (!(kRequired & fields.seen & (1u << i))) {
            problem = std::string("missing ") + kNames[i];
            return false;
        }
    }
    if (!(fields.seen & kFile)) {
        // With no file line, the url's last segment must itself be an installer file name.
        d.file = std::string(LastSegment(d.url));
        if (!IsInstallerFileName(d.file)) {
            problem = "no installer file name in url (add a file line)";
            return false;
        }
    }
    return true;
}

void WriteDistributionFields(const Distribution& d, std::string& out) {
    auto line = [&](const char* key, const std::string& value) {
        out += key;
        out += ' ';
        out += value;
        out += '\n';
    };
    // The name is not written; file always is, derived or not, and description and arguments only
    // when non-empty.
    line("product", d.product);
    line("installed", d.installedText);
    line("version", d.versionText);
    line("size", std::to_string(d.size));
    line("sha256", d.sha256Text);
    line("url", d.url);
    line("file", d.file);
    if (!d.description.empty()) line("description", d.description);
    if (!d.arguments.empty()) line("arguments", d.arguments);
}

bool IsSafeName(std::string_view name) {
    // The leading-dot rule refuses "." and ".."; slashes and backslashes never pass.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool IsInstallerFileName(std::string_view name) {
    // Five characters at least, so something precedes the extension, as in "a.msi".
    if (!IsSafeName(name) || name.size() < 5) return false;
    const std::string_view extension = name.substr(name.size() - 4);
    return EqualsIgnoringCase(extension, ".msi") || EqualsIgnoringCase(extension, ".exe");
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace pwl
