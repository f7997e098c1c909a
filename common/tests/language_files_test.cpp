// How a language code names the files of its language, and which codes are
// refused (the code comes from a value every user may write).
#include "common/language_files.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(LanguageFiles, ALanguageFirstThenEnglish) {
    const struct {
        const char* code;
        Names modules, pages;
    } cases[] = {
        {"DEU", {"trayrDEU.dll", "trayrENU.dll"}, {"kmfaqDEU.htm", "kmfaq.htm"}},
        {"ENU", {"trayrENU.dll"}, {"kmfaqENU.htm", "kmfaq.htm"}},
        {"", {"trayrENU.dll"}, {"kmfaq.htm"}},
        {"..\\x", {"trayrENU.dll"}, {"kmfaq.htm"}},
        {"a/b", {"trayrENU.dll"}, {"kmfaq.htm"}},
        {"DEU ", {"trayrENU.dll"}, {"kmfaq.htm"}},
        {"ABCDEFGHI", {"trayrABCDEFGHI.dll", "trayrENU.dll"}, {"kmfaqABCDEFGHI.htm", "kmfaq.htm"}},
        {"ABCDEFGHIJ", {"trayrENU.dll"}, {"kmfaq.htm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.modules, km::ResourceModuleNames(c.code));
        EXPECT_EQ(c.pages, km::HelpPageNames("kmfaq", c.code));
    }
}

}  // namespace
