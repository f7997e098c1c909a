/*
 * Checks two helpers behind setup's restart: AdjustRestartArguments, which edits a restart command
 * line in place to carry the copy state as a "/~" or "/~-" marker, and InstanceMutexName, which
 * builds the name of the mutex kept per setup file, optionally in the global namespace.
 */
#include "setup/core/restart_settings.h"

#include <gtest/gtest.h>

#include "setup/core/command_line.h"

namespace {

// Each case gives the copy state, the arguments before the call and the arguments expected after
// it.
TEST(RestartSettings, ArgumentsCarryTheCopyState) {
    struct Case {
        int copyState;
        const char* arguments;
        const char* expected;
    } const cases[] = {
        {CSetupCommandLine::kCopyNone, "/qb", "/qb"},
        {CSetupCommandLine::kCopyCopied, "/qb", "/qb /~"},
        {CSetupCommandLine::kCopyFailed, "/qb", "/qb /~-"},
        {CSetupCommandLine::kCopyCopied, "", " /~"},
        // Already marked: nothing more, and a restarted run owns its copy.
        {CSetupCommandLine::kCopyCopied, "/qb /~", "/qb /~"},
        {CSetupCommandLine::kCopyFailed, "/qb /~- X=1", "/qb /~  X=1"},
        {CSetupCommandLine::kCopyNone, "/~-", "/~ "},
        // Only the first "/~" is looked at.
        {CSetupCommandLine::kCopyCopied, "/~ /~-", "/~ /~-"},
    };
    // An existing "/~-" keeps its length and loses only the dash, whatever the state: "/qb /~-
    // X=1" becomes "/qb /~  X=1", with two spaces before X=1.
    for (const auto& c : cases) {
        std::string arguments = c.arguments;
        AdjustRestartArguments(c.copyState, arguments);
        EXPECT_EQ(arguments, c.expected) << c.arguments << " state " << c.copyState;
    }
}

// The file name follows "SETUP ", with each backslash turned into an underscore; true adds the
// "Global\" prefix.
TEST(RestartSettings, MutexNameMakesEverySeparatorAnUnderscore) {
    EXPECT_EQ(InstanceMutexName("SETUP.INI", false), "SETUP SETUP.INI");
    EXPECT_EQ(InstanceMutexName("SETUP.INI", true), "Global\\SETUP SETUP.INI");
    EXPECT_EQ(InstanceMutexName("sub\\dir\\SETUP.INI", true), "Global\\SETUP sub_dir_SETUP.INI");
}

}  // namespace
