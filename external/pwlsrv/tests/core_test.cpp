// The engine's portable core: versions and ranges, encodings, the manifest,
// the database format and the decisions.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "external/pwlsrv/core/database_format.h"
#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/core/manifest.h"

namespace pwl {
namespace {

// The second half of the hash is in upper case, so the parser must accept both letter cases. Test
// 570 compares sha256Text with ToHex of the parsed bytes, not with this text.
const std::string kHash = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

std::string GoodBody() {
    return "keepmark-update-manifest 2\n"
           "serial 7\n"
           "feed keepmark\n"
           "expires 2027-03-13T15:04:05Z\n"
           "\n"
           "distribution keepmark-2.1\n"
           "product keepmark\n"
           "installed 1.0-2.0.65535;2.1.0.0-2.1.0.5\n"
           "version 2.1.1\n"
           "size 1234\n"
           "sha256 " + kHash + "\n"
           "url packages/keepmark-2.1.msi\n"
           "description Faster scans.\n"
           "distribution letterpath-5\r\n"
           "product LetterPath\r\n"
           "installed -4.9\r\n"
           "version 5.0\r\n"
           "size 0\r\n"
           "sha256 " + kHash + "\r\n"
           "url http://mirror.example/lp/get?id=5\r\n"
           "file lp5setup.exe\r\n"
           "arguments /quiet\r\n";
}

TEST(Version, ParsesStrictlyAndCompares) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;
    } cases[] = {
        {"2", true, "2.0.0.0"},          {"2.1.3.65535", true, "2.1.3.65535"},
        {"2.1.3.4.5", false, ""},        {"2..1", false, ""},
        {"2.1.", false, ""},             {".2", false, ""},
        {"65536", false, ""},            {"2.1 ", false, ""},
        {"", false, ""},                 {"-1", false, ""},
    };
    for (const Case& c : cases) {
        Version v;
        EXPECT_EQ(ParseVersion(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.ToString(), c.shown) << c.text;
        }
    }
    // Versions compare part by part as numbers: 2.10 is above 2.9.65535 because 10 > 9 in the
    // second part, although a text comparison would order them the other way.
    Version a, b;
    ASSERT_TRUE(ParseVersion("2.10", a));
    ASSERT_TRUE(ParseVersion("2.9.65535", b));
    EXPECT_TRUE(b < a);
    // An installed version may carry trailing text after its number, which is dropped. A text that
    // does not begin with a version is refused.
    Version installed;
    EXPECT_TRUE(ParseInstalledVersion("2.1.0 (build 7)", installed));
    EXPECT_EQ(installed.ToString(), "2.1.0.0");
    EXPECT_FALSE(ParseInstalledVersion("version 2", installed));
}

TEST(Version, RangesBoundBothWaysAndRefuseNonsense) {
    std::vector<VersionRange> ranges;
    ASSERT_TRUE(ParseVersionRanges("1.0-2.0;3;5-", ranges));
    struct Case {
        const char* version;
        bool in;
    } cases[] = {{"0.9.65535", false}, {"1", true}, {"2.0", true}, {"2.0.0.1", false},
                 {"3", true},          {"3.0.0.1", false}, {"4.9", false}, {"5", true}, {"65535.1", true}};
    for (const Case& c : cases) {
        Version v;
        ASSERT_TRUE(ParseVersion(c.version, v));
        EXPECT_EQ(InRanges(v, ranges), c.in) << c.version;
    }
    // Refused inputs include an empty list, a lone dash, reversed bounds (2-1), an empty item
    // between semicolons, two dashes, non-numbers and a trailing semicolon.
    for (const char* bad : {"", "-", "2-1", "1;;2", "1-2-3", "a-b", "1.0-2.0;"})
        EXPECT_FALSE(ParseVersionRanges(bad, ranges)) << bad;
}

// Empty input decodes to zero bytes and succeeds. Missing padding, a space, a trailing newline,
// padding in the middle, characters outside the alphabet and the one-letter variant before the
// padding are all refused.
TEST(Encoding, Base64IsStrict) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(DecodeBase64("aGVsbG8=", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    ASSERT_TRUE(DecodeBase64("", bytes));
    EXPECT_TRUE(bytes.empty());
    for (const char* bad : {"aGVsbG8", "aGVs bG8=", "aGVsbG9=", "a===", "aG=sbG8=", "aGVsbG8=\n", "aGVsbG8*"})
        EXPECT_FALSE(DecodeBase64(bad, bytes)) << bad;
}

// Times are whole seconds since 1970 UTC in exactly the form YYYY-MM-DDTHH:MM:SSZ. 2000-02-29 is a
// valid leap day, but 2001-02-29, hour 24, month 13 and times before 1970 are refused. So are a
// lower-case 't', a missing 'Z', a one-digit month, a trailing space and a sign. Each accepted
// value is formatted back to the identical text.
TEST(Encoding, UtcTimesAreStrictAndRoundTrip) {
    struct Case {
        const char* text;
        std::int64_t seconds;  // -1: refused
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},           {"2000-02-29T12:00:00Z", 951825600},
        {"2027-03-13T15:04:05Z", 1804950245},  {"9999-12-31T23:59:59Z", 253402300799},
        {"2001-02-29T00:00:00Z", -1},          {"1969-12-31T23:59:59Z", -1},
        {"2027-03-13T24:00:00Z", -1},          {"2027-13-01T00:00:00Z", -1},
        {"2027-03-13T15:04:05", -1},           {"2027-03-13t15:04:05Z", -1},
        {"2027-3-13T15:04:05Z ", -1},          {"+027-03-13T15:04:05Z", -1},
    };
    for (const Case& c : cases) {
        std::int64_t seconds = -1;
        EXPECT_EQ(ParseUtcTime(c.text, seconds), c.seconds >= 0) << c.text;
        if (c.seconds < 0) continue;
        EXPECT_EQ(seconds, c.seconds) << c.text;
        EXPECT_EQ(FormatUtcTime(seconds), c.text);
    }
    // The form for people drops the seconds and ends in " UTC".
    EXPECT_EQ(FormatUtcTimeForPeople(1804950245), "2027-03-13 15:04 UTC");
}

// The .msi file name is taken from the URL's last path segment. The letterpath URL is kept
// verbatim, query included, because its own "file" line names the file.
TEST(Manifest, AGoodBodyGivesEveryField) {
    Manifest m;
    ManifestProblem problem;
    ASSERT_TRUE(ParseManifestBody(GoodBody(), m, problem)) << problem.ToString();
    EXPECT_EQ(m.serial, 7u);
    EXPECT_EQ(m.feed, "keepmark");
    EXPECT_EQ(m.expires, 1804950245);
    ASSERT_EQ(m.distributions.size(), 2u);
    const Distribution& k = m.distributions[0];
    EXPECT_EQ(k.name, "keepmark-2.1");
    EXPECT_EQ(k.file, "keepmark-2.1.msi");  // from the address
    EXPECT_EQ(k.size, 1234u);
    EXPECT_EQ(k.sha256Text, ToHex(k.sha256.data(), 32));
    EXPECT_EQ(k.sha256[31], 0xFF);
    EXPECT_EQ(k.description, "Faster scans.");
    const Distribution& l = m.distributions[1];
    EXPECT_EQ(l.product, "LetterPath");
    EXPECT_EQ(l.file, "lp5setup.exe");
    EXPECT_EQ(l.arguments, "/quiet");
    EXPECT_EQ(l.url, "http://mirror.example/lp/get?id=5");
}

TEST(Manifest, EveryFlawIsRefusedWithItsLine) {
    struct Case {
        std::string from, to;  // first occurrence replaced
        ManifestError error;
        int line;
    } cases[] = {
        {"manifest 2", "manifest 1", ManifestError::Header, 1},
        {"serial 7", "serial 07", ManifestError::Serial, 2},
        {"serial 7", "serial 0", ManifestError::Serial, 2},
        {"product keepmark", "product keep mark", ManifestError::BadValue, 7},
        {"version 2.1.1", "colour blue", ManifestError::UnknownKey, 9},
        {"size 1234", "version 2.2", ManifestError::DuplicateKey, 10},
        {"size 1234\n", "", ManifestError::Incomplete, 6},
        {"size 1234", "size 4294967295", ManifestError::BadValue, 10},
        {"sha256 0011", "sha256 0g11", ManifestError::BadValue, 11},
        {"url packages/keepmark-2.1.msi", "url packages/", ManifestError::Incomplete, 6},
        {"url packages/keepmark-2.1.msi", "url ftp://x/y.msi", ManifestError::BadValue, 12},
        {"url packages/keepmark-2.1.msi", "url packages\\k.msi", ManifestError::BadValue, 12},
        {"distribution letterpath-5", "distribution keepmark-2.1", ManifestError::DuplicateName, 14},
        {"distribution letterpath-5", "distribution ../evil", ManifestError::BadValue, 14},
        {"file lp5setup.exe", "file keepmark-2.1.MSI", ManifestError::DuplicateFile, 14},
        {"file lp5setup.exe", "file lp5setup.bat", ManifestError::BadValue, 21},
        {"description Faster", "description \tFaster", ManifestError::Syntax, 13},
        {"\n\ndistribution", "\nproduct x\ndistribution", ManifestError::UnknownKey, 5},
        {"feed keepmark", "feed keep mark", ManifestError::Feed, 3},
        {"feed keepmark", "expires 2027-03-13T15:04:05Z", ManifestError::Feed, 3},
        {"expires 2027-03-13T15:04:05Z", "expires 2027-02-29T15:04:05Z", ManifestError::Expires, 4},
        {"expires 2027-03-13T15:04:05Z", "expires 2027-03-13 15:04:05Z", ManifestError::Expires, 4},
        {"expires 2027-03-13T15:04:05Z", "feed other", ManifestError::Expires, 4},
        {"description Faster", "description F\xC3\xA4ster", ManifestError::BadValue, 13},
    };
    for (const Case& c : cases) {
        std::string body = GoodBody();
        const std::size_t at = body.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        body.replace(at, c.from.size(), c.to);
        Manifest m;
        ManifestProblem problem;
        EXPECT_FALSE(ParseManifestBody(body, m, problem)) << c.to;
        EXPECT_EQ(problem.error, c.error) << c.to << ": " << problem.ToString();
        EXPECT_EQ(problem.line, c.line) << c.to << ": " << problem.ToString();
    }
    // The body must end in a line break. A line of kMaxLineLength characters plus a value is
    // refused, and so is a description one character over kMaxDescriptionLength. The 25 is the
    // length of "description Faster scans.".
    Manifest m;
    ManifestProblem problem;
    EXPECT_FALSE(ParseManifestBody(GoodBody() + "arguments /x", m, problem)) << "no final line break";
    EXPECT_FALSE(ParseManifestBody(GoodBody() + std::string(kMaxLineLength, 'a') + " b\n", m, problem));
    std::string description = "description " + std::string(kMaxDescriptionLength + 1, 'd');
    std::string body = GoodBody();
    body.replace(body.find("description Faster scans."), 25, description);
    EXPECT_FALSE(ParseManifestBody(body, m, problem));
}

// The corpus the publishing tool's tests read too (tests/manifests/cases.txt):
// both must accept and refuse every manifest alike, for the same reason.
TEST(Manifest, TheSharedCorpusReadsAsItsIndexSays) {
    // The corpus folder is the first command-line argument. Each index line reads either "FILE
    // accepted" or "FILE refused LINE REASON". Blank lines and '#' lines are skipped. REASON is
    // compared with ManifestErrorName, so the names form part of the shared contract.
    const std::vector<std::string> args = ::testing::internal::GetArgvs();
    ASSERT_GE(args.size(), 2u) << "the corpus folder is the test's argument";
    const std::string folder = args[1] + "/";
    std::ifstream index(folder + "cases.txt");
    ASSERT_TRUE(index) << folder;
    int cases = 0;
    for (std::string line; std::getline(index, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, verdict, reason;
        int expectedLine = 0;
        fields >> file >> verdict;
        if (verdict == "refused") {
            fields >> expectedLine;
            std::getline(fields >> std::ws, reason);
        }
        std::ifstream in(folder + file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Manifest m;
        ManifestProblem problem;
        const bool accepted = ParseManifestBody(body, m, problem);
        EXPECT_EQ(accepted, verdict == "accepted") << file << ": " << problem.ToString();
        if (!accepted) {
            EXPECT_EQ(ManifestErrorName(problem.error), reason) << file;
            EXPECT_EQ(problem.line, expectedLine) << file;
        }
        ++cases;
    }
    // Requiring at least 20 cases keeps an index that is empty or cut short from passing without
    // testing anything.
    EXPECT_GE(cases, 20);
}

// The signature must be the last line, and the body handed back is exactly the bytes before it,
// without the signature line.
TEST(Manifest, TheSignatureIsTheLastLine) {
    const std::string signature = std::string(171, 'A') + "=";  // 128 zero bytes
    std::string_view body;
    std::vector<std::uint8_t> bytes;
    ManifestProblem problem;
    const std::string text = GoodBody() + "signature " + signature + "\n";
    ASSERT_TRUE(SplitSignedManifest(text, body, bytes, problem)) << problem.ToString();
    EXPECT_EQ(body, GoodBody());
    EXPECT_EQ(bytes.size(), 128u);

    // Each of these cases is refused. With no signature, or only a signature and an empty body,
    // the result is Unsigned, as it is when a line follows the signature. A signature cut by four
    // characters decodes to the wrong number of bytes and is a SignatureSyntax error. Anything
    // over kMaxManifestSize is TooLarge before any other check.
    struct Case {
        std::string text;
        ManifestError error;
    } cases[] = {
        {GoodBody(), ManifestError::Unsigned},
        {"signature " + signature + "\n", ManifestError::Unsigned},  // nothing signed
        {GoodBody() + "signature " + signature + "\narguments /x\n", ManifestError::Unsigned},
        {GoodBody() + "signature " + signature.substr(4) + "\n", ManifestError::SignatureSyntax},  // too short
        {GoodBody() + "signature " + signature + "!\n", ManifestError::SignatureSyntax},
        {GoodBody() + std::string(kMaxManifestSize, '#'), ManifestError::TooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(SplitSignedManifest(c.text, body, bytes, problem));
        EXPECT_EQ(problem.error, c.error) << problem.ToString();
    }
}

// The sample has two records: keepmark-2.1, downloaded, with its manifest kept; and letterpath-5,
// declined, with haveManifest false. Its digest byte is set anyway, to show it is not stored.
DatabaseContent SampleDatabase() {
    Manifest m;
    ManifestProblem problem;
    EXPECT_TRUE(ParseManifestBody(GoodBody(), m, problem));
    DatabaseContent content;
    content.lastSerial = 7;
    content.haveManifestDigest = true;
    content.manifestDigest[0] = 0xAB;
    content.manifestDigest[31] = 0x01;
    for (std::size_t i = 0; i < m.distributions.size(); ++i) {
        DownloadRecord r;
        r.distribution = m.distributions[i];
        r.installedVersionName = "product" + std::to_string(i);
        r.status = i ? kStatusDeclined : kStatusDownloaded;
        r.path = "C:\\Temp\\" + r.distribution.file;
        r.haveManifest = i == 0;
        r.manifestDigest[5] = 0x5A;
        r.manifestUrl = r.haveManifest ? "http://h/up/manifest.txt" : "";
        content.downloads.push_back(r);
    }
    return content;
}

// Writing back what was read must give identical text, so the format is canonical.
TEST(Database, RoundTripsAndRefusesAnyDamage) {
    std::string text;
    ASSERT_TRUE(SerializeDatabase(SampleDatabase(), text));
    DatabaseContent back;
    ASSERT_TRUE(ParseDatabase(text, back));
    EXPECT_EQ(back.lastSerial, 7u);
    EXPECT_TRUE(back.haveManifestDigest);
    EXPECT_EQ(back.manifestDigest, SampleDatabase().manifestDigest);
    ASSERT_EQ(back.downloads.size(), 2u);
    EXPECT_EQ(back.downloads[0].status, kStatusDownloaded);
    EXPECT_EQ(back.downloads[1].status, kStatusDeclined);
    EXPECT_EQ(back.downloads[1].path, "C:\\Temp\\lp5setup.exe");
    EXPECT_EQ(back.downloads[1].distribution.arguments, "/quiet");
    EXPECT_EQ(back.downloads[0].distribution.sha256, SampleDatabase().downloads[0].distribution.sha256);
    EXPECT_TRUE(back.downloads[0].haveManifest);
    EXPECT_EQ(back.downloads[0].manifestDigest, SampleDatabase().downloads[0].manifestDigest);
    EXPECT_EQ(back.downloads[0].manifestUrl, "http://h/up/manifest.txt");
    EXPECT_FALSE(back.downloads[1].haveManifest) << "a record from before its manifest was kept";
    std::string again;
    ASSERT_TRUE(SerializeDatabase(back, again));
    EXPECT_EQ(again, text);

    // Flipping the lowest bit of any single byte must make the whole database unreadable, and so
    // must cutting it at any of the tested lengths.
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string damaged = text;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        EXPECT_FALSE(ParseDatabase(damaged, back)) << "byte " << i;
    }
    for (std::size_t cut : {std::size_t(0), std::size_t(1), text.size() / 2, text.size() - 1})
        EXPECT_FALSE(ParseDatabase(text.substr(0, cut), back)) << "cut at " << cut;

    // A database from before the manifest's digest was kept is still read.
    DatabaseContent older = SampleDatabase();
    older.haveManifestDigest = false;
    ASSERT_TRUE(SerializeDatabase(older, text));
    EXPECT_EQ(text.find("manifest-sha256"), std::string::npos);
    ASSERT_TRUE(ParseDatabase(text, back));
    EXPECT_FALSE(back.haveManifestDigest);
    EXPECT_EQ(back.downloads.size(), 2u);

    // A value containing a line break would become a line of its own once written, such as a
    // status line, so the writer refuses the whole database.
    DatabaseContent broken = SampleDatabase();
    broken.downloads[0].path = "C:\\Temp\nstatus 136";
    EXPECT_FALSE(SerializeDatabase(broken, text));
}

TEST(Decisions, OffersOnlyNewerVersionsInRangeOfTheSameProduct) {
    Manifest m;
    ManifestProblem problem;
    ASSERT_TRUE(ParseManifestBody(GoodBody(), m, problem));
    const Distribution& k = m.distributions[0];  // 1.0-2.0.65535;2.1.0.0-2.1.0.5 to 2.1.1
    struct Case {
        const char* product;
        const char* version;
        bool offered;
    } cases[] = {{"keepmark", "1.5", true}, {"KEEPMARK", "2.0.3", true}, {"keepmark", "2.1.0.5", true},
                 {"keepmark", "0.9", false}, {"keepmark", "2.1.0.6", false}, {"easysave", "1.5", false}};
    for (const Case& c : cases) {
        Version v;
        ASSERT_TRUE(ParseVersion(c.version, v));
        EXPECT_EQ(IsOffered(k, c.product, v), c.offered) << c.product << " " << c.version;
    }
    // A range that reaches the offered version itself still never re-offers or downgrades.
    Distribution open = k;
    ASSERT_TRUE(ParseVersionRanges("1-", open.installed));
    Version same, newer;
    ASSERT_TRUE(ParseVersion("2.1.1", same));
    ASSERT_TRUE(ParseVersion("3", newer));
    EXPECT_FALSE(IsOffered(open, "keepmark", same));
    EXPECT_FALSE(IsOffered(open, "keepmark", newer));
}

// A mark below the manifest's serial is accepted. At the same serial, an equal digest or an
// unknown one is accepted, while a different digest is Reissued. A higher mark gives Older and
// another feed gives OtherFeed. The expiry is allowed up to kExpiryTolerance seconds late, and one
// second more is Expired.
TEST(Decisions, AManifestIsJudgedByFeedSerialContentAndExpiry) {
    Manifest m;
    ManifestProblem problem;
    ASSERT_TRUE(ParseManifestBody(GoodBody(), m, problem));  // serial 7, feed keepmark
    const Sha256Digest digest{1}, other{2};
    const AcceptedMark none, below{6, true, other}, same{7, true, digest}, sameOther{7, true, other},
        sameUnknown{7, false, {}}, above{8, true, other};
    const std::int64_t expiry = m.expires;
    struct Case {
        AcceptedMark mark;
        const char* feed;
        std::int64_t now;
        ManifestVerdict verdict;
    } cases[] = {
        {none, "keepmark", expiry - 1000, ManifestVerdict::Accepted},
        {below, "keepmark", expiry, ManifestVerdict::Accepted},
        {same, "keepmark", expiry, ManifestVerdict::Accepted},
        {sameUnknown, "keepmark", expiry, ManifestVerdict::Accepted},
        {sameOther, "keepmark", expiry, ManifestVerdict::Reissued},
        {above, "keepmark", expiry, ManifestVerdict::Older},
        {none, "keepmark-beta", expiry, ManifestVerdict::OtherFeed},
        {none, "keepmark", expiry + kExpiryTolerance, ManifestVerdict::Accepted},  // a day's clock skew
        {none, "keepmark", expiry + kExpiryTolerance + 1, ManifestVerdict::Expired},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeManifest(m, digest, c.mark, c.feed, c.now), c.verdict) << c.feed << " " << c.now - expiry;

    // The highest of the places that keep the mark wins.
    EXPECT_EQ(HigherMark(below, above).serial, 8u);
    EXPECT_EQ(HigherMark(above, below).serial, 8u);
    EXPECT_TRUE(HigherMark(sameUnknown, same).haveDigest);
    EXPECT_TRUE(HigherMark(same, sameUnknown).haveDigest);
}

// A pending download's record is believed only as far as its signed manifest goes.
TEST(Decisions, APendingRecordMustBeItsSignedManifestsEntryInTheDownloadFolder) {
    Manifest m;
    ManifestProblem problem;
    ASSERT_TRUE(ParseManifestBody(GoodBody(), m, problem));
    const std::string folder = "C:\\Users\\u\\Temp\\Keepmark Updates\\";
    struct Case {
        const char* what;
        std::function<void(Distribution&, std::string&)> edit;
        bool holds;
    } cases[] = {
        {"as downloaded", [](Distribution&, std::string&) {}, true},
        {"path in another case", [](Distribution&, std::string& p) { p = "c:\\users\\U\\TEMP\\keepmark updates\\LP5SETUP.EXE"; }, true},
        {"path elsewhere", [](Distribution&, std::string& p) { p = "C:\\Users\\u\\evil\\lp5setup.exe"; }, false},
        {"path to a parent", [](Distribution&, std::string& p) { p = "C:\\Users\\u\\Temp\\Keepmark Updates\\..\\lp5setup.exe"; }, false},
        {"other file in the folder", [](Distribution&, std::string& p) { p = "C:\\Users\\u\\Temp\\Keepmark Updates\\x.exe"; }, false},
        {"arguments", [](Distribution& d, std::string&) { d.arguments = "/quiet & evil.exe"; }, false},
        {"hash", [](Distribution& d, std::string&) { d.sha256Text[0] = d.sha256Text[0] == '0' ? '1' : '0'; }, false},
        {"size", [](Distribution& d, std::string&) { d.size = 99; }, false},
        {"name not in the manifest", [](Distribution& d, std::string&) { d.name = "letterpath-4"; }, false},
    };
    for (const Case& c : cases) {
        Distribution recorded = m.distributions[1];  // letterpath-5, lp5setup.exe
        std::string path = folder + recorded.file;
        c.edit(recorded, path);
        EXPECT_EQ(CheckPendingRecord(recorded, path, m, folder).empty(), c.holds) << c.what;
    }
}

// Installer exit code 0 gives 136 (installed), 3010 and 1641 give 392 (restart needed), and 1602
// or any other code gives 40 (install failed). On load, a download interrupted at status 1 becomes
// 4 (stopped), an install cut off at 24 becomes 40, and an unknown status such as 16 becomes 0.
// Stable statuses are kept.
TEST(Decisions, StatusesAfterAnInstallAndAfterARestartOfTheEngine) {
    EXPECT_EQ(StatusAfterInstall(0), 136u);
    EXPECT_EQ(StatusAfterInstall(3010), 392u);
    EXPECT_EQ(StatusAfterInstall(1641), 392u);
    EXPECT_EQ(StatusAfterInstall(1602), 40u);
    EXPECT_EQ(StatusAfterInstall(1), 40u);
    for (unsigned long kept : {0ul, 2ul, 4ul, 8ul, 40ul, 72ul, 136ul, 392ul}) EXPECT_EQ(StatusOnLoad(kept), kept);
    EXPECT_EQ(StatusOnLoad(1), 4u);
    EXPECT_EQ(StatusOnLoad(24), 40u);
    EXPECT_EQ(StatusOnLoad(16), 0u);
}

// The manifest URL joins with exactly one slash. A relative reference resolves against the
// manifest's folder, a rooted one against the host and port, and an absolute URL is kept. A base
// with no path gets a "/".
TEST(Decisions, AddressesOfTheManifestAndThePackages) {
    EXPECT_EQ(ManifestUrl("http://h:81/updates"), "http://h:81/updates/manifest.txt");
    EXPECT_EQ(ManifestUrl("http://h/updates/"), "http://h/updates/manifest.txt");
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"packages/a.msi", "http://h:81/up/packages/a.msi"},
        {"/other/a.msi", "http://h:81/other/a.msi"},
        {"http://mirror/a.msi", "http://mirror/a.msi"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveUrl("http://h:81/up/manifest.txt", c.reference), c.expected);
    EXPECT_EQ(ResolveUrl("http://h", "a.msi"), "http://h/a.msi");
}

// Files ending in .msi, in any letter case, run through msiexec from the given system folder,
// quoted, with a trailing backslash on that folder handled. The parameters are "/i" and the file,
// then a verbose log, then the manifest's arguments. Any other file runs as itself, unquoted, with
// the arguments unchanged.
TEST(Decisions, InstallerCommands) {
    InstallerCommand msi = MakeInstallerCommand("C:\\T\\k.MSI", "/qb", "C:\\D\\k.log", "C:\\WINDOWS\\system32");
    EXPECT_EQ(msi.program, "\"C:\\WINDOWS\\system32\\msiexec.exe\"") << "the system's, never one on the path";
    EXPECT_EQ(msi.parameters, "/i \"C:\\T\\k.MSI\" /l*v \"C:\\D\\k.log\" /qb");
    EXPECT_EQ(MakeInstallerCommand("C:\\T\\k.msi", "", "C:\\D\\k.log", "D:\\Win 7\\System32\\").program,
              "\"D:\\Win 7\\System32\\msiexec.exe\"");
    InstallerCommand exe = MakeInstallerCommand("C:\\T\\setup.exe", "/s", "C:\\D\\s.log", "C:\\WINDOWS\\system32");
    EXPECT_EQ(exe.program, "C:\\T\\setup.exe");
    EXPECT_EQ(exe.parameters, "/s");
}

}  // namespace
}  // namespace pwl
