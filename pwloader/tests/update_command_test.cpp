#include <gtest/gtest.h>

#include "pwloader/update_command.h"

TEST(UpdateCommandLine, AppendsTheProductKeyOnlyWhenThereIsOne) {
    struct Case {
        const char* path;
        const char* product;
        const char* expected;
    } cases[] = {
        {"C:\\Keepmark\\kmtray.exe", "discoraplus", "C:\\Keepmark\\kmtray.exe /u /p=discoraplus"},
        {"C:\\Keepmark\\kmtray.exe", "", "C:\\Keepmark\\kmtray.exe /u"},
        {"C:\\Keepmark\\kmtray.exe", nullptr, "C:\\Keepmark\\kmtray.exe /u"},
        // Not quoted: the path goes to the system as the caller found it.
        {"C:\\Program Files\\Keepmark\\kmtray.exe", "keepmark",
         "C:\\Program Files\\Keepmark\\kmtray.exe /u /p=keepmark"},
    };
    for (const Case& c : cases) EXPECT_EQ(pwloader::UpdateCommandLine(c.path, c.product), c.expected);
}
