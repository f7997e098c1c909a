/*
 * Tests the value-syntax helpers through tables of inputs and expected outputs: field splitting
 * with ExtractToken in its view and offset forms, integer parsing, four-part versions and their
 * comparison, version-range lists and OEM code lists. Each table row is run in a loop, and its
 * input is streamed into the failure message so that a failing row names itself. The MatchOemList
 * test also expects an unbalanced quote to raise internal error 25 with 0x8004006B.
 */
#include "setup/core/value_syntax.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

TEST(ExtractToken, SplitsFields) {
    const struct {
        const char* source;
        char separator;
        bool strict;
        bool ok;
        const char* token;
        const char* rest;
    } cases[] = {
        {"\"a,b\",c", ',', true, true, "a,b", "c"},
        {"\"say \"\"hi\"\"\",x", ',', true, true, "say \"hi\"", "x"},
        {"  plain  , next ", ',', true, true, "plain", " next"},
        {"\"\",b", ',', true, true, "", "b"},
        {",b", ',', true, true, "", "b"},
        {"a,", ',', true, true, "a", ""},
        {"", ',', true, true, "", ""},
        {"   ", ',', true, true, "", ""},
        {"\" padded \"", ',', true, true, "padded", ""},
        {"\"a\" ,c", ',', true, false, "", ""},   // a blank between the closing quote and the comma
        {"ab\"c,d", ',', true, false, "", ""},   // a quote inside a field
        {"\"ab\"c", ',', true, false, "", ""},   // text after the closing quote
        {"\"open,x", ',', true, false, "", ""},
        {"\"C:\\Program Files\\setup.exe\" /qn", ' ', true, true, "C:\\Program Files\\setup.exe", "/qn"},
        {"A;B", ';', true, true, "A", "B"},
        {"/i \"C:\\My Files\\a.msi\" /qn", ' ', false, true, "/i", "\"C:\\My Files\\a.msi\" /qn"},
        {"\"C:\\My Files\\a.msi\" /qn", ' ', false, true, "\"C:\\My Files\\a.msi\"", "/qn"},
        {"PROP=\"a b\"c next", ' ', false, true, "PROP=\"a b\"c", "next"},
        {"x\"open", ' ', false, false, "", ""},
    };
    for (const auto& c : cases) {
        // Both forms: the view that is moved on, and the text with an offset.
        std::string_view source = c.source;
        const std::string text = c.source;
        std::size_t offset = 0;
        std::string token, tokenAtOffset;
        const bool ok = ExtractToken(source, token, c.separator, c.strict);
        EXPECT_EQ(c.ok, ok) << c.source;
        // Both forms must agree on success for every row; token and rest are compared only for
        // rows expected to succeed, because failing rows give nothing to compare.
        EXPECT_EQ(ok, ExtractToken(text, offset, tokenAtOffset, c.separator, c.strict)) << c.source;
        if (ok && c.ok) {
            EXPECT_EQ(c.token, token) << c.source;
            // The view form is advanced past the token and its separator, so what is left in
            // source is the rest of the text.
            EXPECT_EQ(c.rest, source) << c.source;
            EXPECT_EQ(c.token, tokenAtOffset) << c.source;
            // The view form also drops the blanks at the end; the offset form leaves the text as it is.
            std::string rest = text.substr(offset);
            // For "   " the rest is all blanks, so find_last_not_of answers npos, npos + 1 wraps
            // to 0, and the whole string is erased to match the empty rest.
            rest.erase(rest.find_last_not_of(' ') + 1);
            EXPECT_EQ(c.rest, rest) << c.source;
        }
    }
    std::string_view source = "a,b";  // the separator defaults to ","
    std::string token;
    EXPECT_TRUE(ExtractToken(source, token));
    EXPECT_EQ("a", token);
}

TEST(ExtractToken, SplitsALongTextInOnePass) {
    // 200,000 words with and without quotes: each field costs its own length,
    // never a search through the rest of the text.
    const int kWords = 200000;
    for (const char* word : {"word", "\"a b\""}) {
        std::string text;
        // Every word is followed by a space, including the last one, so the loop below stops when
        // the offset reaches the end of the text.
        for (int i = 0; i < kWords; ++i) (text += word) += ' ';
        std::size_t offset = 0;
        std::string token;
        int count = 0;
        while (offset < text.size()) {
            // ASSERT rather than EXPECT, so a single broken split stops the test instead of
            // logging up to 200,000 failures.
            ASSERT_TRUE(ExtractToken(text, offset, token, ' ', true));
            // For the quoted word the strict token is the text between the quotes, "a b"; for the
            // plain word it is the word itself.
            ASSERT_EQ(word[0] == '"' ? "a b" : word, token);
            ++count;
        }
        EXPECT_EQ(kWords, count);

        std::string_view view = text;
        count = 0;
        while (!view.empty()) {
            // Non-strict mode keeps the quotes in the token, so here only the number of fields is
            // checked.
            ASSERT_TRUE(ExtractToken(view, token, ' ', false));
            ++count;
        }
        EXPECT_EQ(kWords, count);
    }
}

TEST(ParseInteger, AcceptsOnlyAnOptionalMinusAndDigits) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"-5", true, -5}, {"5-", false, 0}, {"", true, 0}, {"-", true, 0}, {"0042", true, 42},
        {" 1", false, 0}, {"1a", false, 0}, {"+1", false, 0},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // Seeded with 7 so that each failing row proves the output is left unchanged, while "" and
        // "-" succeed and store 0.
        std::int32_t value = 7;
        EXPECT_EQ(c.ok, ParseInteger(c.text, value)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 7, value) << c.text;
    }
}

TEST(FourPartVersion, ParsesAndCompares) {
    const struct {
        const char* text;
        bool ok;
        const char* version;  // after parsing into 9.9.9.9
    } cases[] = {
        {"5.1.2.3", true, "5.1.2.3"},   {"5.1b", true, "5.1.1.0"},      {"2.0 and more", true, "2.0.0.0"},
        {"5..3", true, "5.0.3.0"},      {"3", true, "3.0.0.0"},         {"1.2.3.4.5", true, "1.2.3.4"},
        {"1.Z", true, "1.25.0.0"},      {"1.65535", true, "1.65535.0.0"},
        {"1.65536", false, "0.0.0.0"},  {"v1", false, "9.9.9.9"},      {"", false, "9.9.9.9"},
        {".1", false, "9.9.9.9"},
    };
    for (const auto& c : cases) {
        FourPartVersion v;
        v.Parse("9.9.9.9");
        EXPECT_EQ(c.ok, v.Parse(c.text)) << c.text;
        EXPECT_EQ(c.version, v.ToString()) << c.text;
    }
    FourPartVersion a, b;
    a.Parse("1.2.3.4");
    b.Parse("1.2.3.5");
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_GT(b.Compare(a), 0);
    b.Parse("1.2.3.4");
    EXPECT_EQ(0, a.Compare(b));
    b.Parse("1.10");
    EXPECT_TRUE(a < b);  // parts compare as numbers
}

TEST(VersionInRanges, MatchesRangesAndSingleVersions) {
    const struct {
        const char* ranges;
        const char* version;
        bool match;
    } cases[] = {
        {"1.0-1.9;3", "1.5", true},    {"1.0-1.9;3", "3.0.0.0", true}, {"1.0-1.9;3", "2.0", false},
        {"1.0-1.9;3", "3.1", false},   {"1.0-1.9;3", "1.9.0.1", false}, {"", "7.0", true},
        {"-2.0", "0.1", true},         {"2.0-", "1.0", false},          {"2.0-", "9.0", true},
        {"-", "4.0", true},            {"x-9;1.0", "1.0", false},       // a bad bound ends the search
        {"1.0-1.9;x", "1.5", true},    {"1.0-1.9;x", "2.5", false},     {"1.0-x", "1.5", false},
    };
    for (const auto& c : cases) {
        FourPartVersion v;
        // The row's version must parse, or the range check would be run against a meaningless
        // value.
        ASSERT_TRUE(v.Parse(c.version));
        EXPECT_EQ(c.match, VersionInRanges(v, c.ranges)) << c.ranges << " " << c.version;
    }
}

TEST(MatchOemList, MatchesIgnoringCaseAndInverts) {
    const struct {
        const char* code;
        const char* list;
        bool match;
    } cases[] = {
        {"XYZ", "~ABC;DEF", true}, {"abc", "~ABC;DEF", false}, {"def", "ABC;DEF", true},
        {"GHI", "ABC;DEF", false}, {"X", "", true},              {"", "", true},
        {"", "ABC", false},        {"", "~ABC", false},          {"X", "~", true},
        {"A B", "\"a b\";C", true},
    };
    // An empty list matches any code, including an empty one; an empty code fails any non-empty
    // list, inverted or not; and "~" alone excludes nothing.
    for (const auto& c : cases) EXPECT_EQ(c.match, MatchOemList(c.code, c.list)) << c.code << " in " << c.list;

    // A quote inside a field makes the strict split fail, and that failure is raised as internal
    // error 25 rather than answered as false.
    const InternalError e = CatchInternalError([] { MatchOemList("C", "A\"B;C"); });
    EXPECT_EQ(25, e.location);
    EXPECT_EQ(0x8004006Bu, e.hr);
}

}  // namespace
