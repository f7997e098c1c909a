/*
 * Table test of UpdateCommandLine: each row gives a path, a product and the exact line expected,
 * covering a product key, empty and null products, a path with a blank and a path the caller
 * already quoted.
 */
#include <gtest/gtest.h>

#include "pwloader/update_command.h"

TEST(UpdateCommandLine, QuotesThePathAndAppendsTheProductKeyOnlyWhenThereIsOne) {
    struct Case {
        const char* path;
        const char* product;
        const char* expected;
    } cases[] = {
        {"C:\\Keepmark\\kmtray.exe", "discoraplus", "\"C:\\Keepmark\\kmtray.exe\" /u /p=discoraplus"},
        {"C:\\Keepmark\\kmtray.exe", "", "\"C:\\Keepmark\\kmtray.exe\" /u"},
        {"C:\\Keepmark\\kmtray.exe", nullptr, "\"C:\\Keepmark\\kmtray.exe\" /u"},
        // Unquoted, the system would first try to start C:\Program.exe.
        {"C:\\Program Files\\Keepmark\\kmtray.exe", "keepmark",
         "\"C:\\Program Files\\Keepmark\\kmtray.exe\" /u /p=keepmark"},
        // Quoted by the caller: not quoted twice.
        {"\"C:\\Program Files\\Keepmark\\kmtray.exe\"", nullptr, "\"C:\\Program Files\\Keepmark\\kmtray.exe\" /u"},
    };
    // A null product and an empty one give the same line, so a caller need not tell them apart.
    for (const Case& c : cases) EXPECT_EQ(pwloader::UpdateCommandLine(c.path, c.product), c.expected);
}
