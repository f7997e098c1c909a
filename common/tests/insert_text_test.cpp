#include <gtest/gtest.h>

#include "common/insert_text.h"

namespace km {
namespace {

TEST(FillInserts, NumberedAndPrintfFormsTakeTheirInsertsAndNothingElse) {
    const std::string kanji = "\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96";  // UTF-8 passes whole
    struct Case {
        std::string pattern, out;
    } cases[] = {
        {"Build %1 (%2)", "Build A (B)"},
        {"(%2) %1", "(B) A"},                        // a translation moves numbered inserts
        {"%s of %s downloaded", "A of B downloaded"},  // printf forms in order
        {"%d%% of the files", "A% of the files"},
        {"%1 and %1", "A and A"},
        {"%3 %9 %s%s%s", "  AB"},                    // not given: empty, never read past the inserts
        {"100 % " + kanji + " %x %", "100 % " + kanji + " %x %"},  // any other % stays
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, FillInserts(c.pattern, {"A", "B"})) << c.pattern;
    // An insert is never read as a pattern itself.
    EXPECT_EQ("%2 %s|x", FillInserts("%1|%2", {"%2 %s", "x"}));
    const std::string longer(300, 'w');
    EXPECT_EQ(longer + "A" + longer, FillInserts(longer + "%1" + longer, {"A"}));
}

}  // namespace
}  // namespace km
