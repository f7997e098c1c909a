// The archive rules and the state file, natively.
#include "bench/archive_emu/core/archive_state.h"

#include <gtest/gtest.h>

namespace archemu {
namespace {

// Expects the archive bit to be hidden only when the key has a clearing record whose time equals
// the file's last write. Other attributes are kept. A later write or a missing record shows the
// bit, and a directory keeps it.
TEST(ArchiveRules, ShownAttributes) {
    ArchiveState state;
    // One clearing at time 100 for A.TXT; B.TXT has none.
    state.cleared["D:\\A.TXT"] = 100;
    struct Case {
        const char* what;
        const char* key;
        std::uint32_t attributes;
        std::uint64_t lastWrite;
        std::uint32_t shown;
    } cases[] = {
        {"cleared, unchanged", "D:\\A.TXT", kArchive, 100, kNormal},
        {"cleared, read-only kept", "D:\\A.TXT", kArchive | kReadOnly, 100, kReadOnly},
        {"written after the clearing", "D:\\A.TXT", kArchive, 101, kArchive},
        {"no record", "D:\\B.TXT", kArchive, 1, kArchive},
        {"a directory of that name", "D:\\A.TXT", kDirectory | kArchive, 1, kDirectory | kArchive},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, ShownAttributes(state, c.key, c.attributes, c.lastWrite)) << c.what;
}

// Each RecordAttributes call that changes the record is expected to return true and raise
// generation, and an unchanged repeat to return false.
TEST(ArchiveRules, RecordClearsAndSets) {
    ArchiveState state;
    EXPECT_TRUE(RecordAttributes(state, "K", kNormal, 50));
    EXPECT_EQ(50u, state.cleared.at("K"));
    EXPECT_FALSE(RecordAttributes(state, "K", kNormal, 50)) << "the same clearing again changes nothing";
    EXPECT_TRUE(RecordAttributes(state, "K", kNormal, 60)) << "a clearing after a write moves the time";
    EXPECT_EQ(60u, state.cleared.at("K"));
    EXPECT_TRUE(RecordAttributes(state, "K", kArchive, 60));
    EXPECT_EQ(kArchive, ShownAttributes(state, "K", kArchive, 60)) << "attrib +a is remembered";
    EXPECT_FALSE(RecordAttributes(state, "K", kArchive, 60));
    // Three calls returned true (at 50, at 60, and for the archive bit), so generation ends at 3.
    EXPECT_EQ(3u, state.generation);
}

TEST(ArchiveStateFile, RoundTrip) {
    ArchiveState state;
    // Non-ASCII letters, blanks, a UNC path and a time using all 64 bits check that keys and times
    // come back unchanged through Serialize and Parse.
    state.cleared["D:\\ÄPFEL\\DATEI MIT LEERZEICHEN.TXT"] = 0x01d9aabbccddeeffULL;
    state.cleared["\\\\SERVER\\SHARE\\X"] = 1;
    state.generation = 42;
    ArchiveState back;
    std::string error;
    ASSERT_TRUE(Parse(Serialize(state), &back, &error)) << error;
    EXPECT_EQ(state.cleared, back.cleared);
    EXPECT_EQ(42u, back.generation);
}

// Refused in turn: a wrong first line, no second line, a non-numeric second line, a time with
// non-hex digits, a record without its final newline, and an unknown record letter.
TEST(ArchiveStateFile, BadTextIsRefused) {
    const char* bad[] = {
        "something else\n0\n",
        "keepmark-archive-state 1\n",
        "keepmark-archive-state 1\nx\n",
        "keepmark-archive-state 1\n1\nC 00000000000000zz D:\\A\n",
        "keepmark-archive-state 1\n1\nC 0000000000000001 D:\\A",
        "keepmark-archive-state 1\n1\nX 0000000000000001 D:\\A\n",
    };
    for (const char* text : bad) {
        ArchiveState out;
        out.generation = 7;
        std::string error;
        EXPECT_FALSE(Parse(text, &out, &error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(7u, out.generation) << "a refused file leaves the state alone";
    }
    ArchiveState empty;
    std::string error;
    // Empty text is expected to be accepted, not refused.
    EXPECT_TRUE(Parse("", &empty, &error));
}

}  // namespace
}  // namespace archemu
