// The launch decision over a table of stored states: each row gives what is
// stored and how kmtray started, and what mode comes out and what is stored after.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tray/core/launch_decision.h"
#include "launch_rows.h"

namespace kmtray {
namespace {

using namespace launchrows;

// An in-memory LaunchStore. The maps hold the stored values, openable makes open fail, failWrite
// names the single value whose write is refused, and depth counts opens not yet closed, so a test
// can check that each open was paired with a close.
class TableStore : public LaunchStore {
public:
    std::map<std::string, std::int32_t> integers;
    std::map<std::string, double> dates;
    bool openable = true;
    std::string failWrite;
    int depth = 0;

    bool open() override {
        if (!openable) return false;
        ++depth;
        return true;
    }
    void close() override { --depth; }
    std::optional<std::int32_t> readInteger(const char* name) override {
        auto it = integers.find(name);
        if (it == integers.end()) return std::nullopt;
        return it->second;
    }
    bool writeInteger(const char* name, std::int32_t v) override {
        // A refused write leaves the map unchanged, so the expected maps after the decision show
        // which values were never written.
        if (failWrite == name) return false;
        integers[name] = v;
        return true;
    }
    std::optional<double> readDate(const char* name) override {
        auto it = dates.find(name);
        if (it == dates.end()) return std::nullopt;
        return it->second;
    }
    bool writeDate(const char* name, double v) override {
        if (failWrite == name) return false;
        dates[name] = v;
        return true;
    }
};

// Each row starts a fresh store. The callback stands for the question to the user: it records that
// it was called and answers kAsk. Because the maps after the decision must equal the row's maps
// exactly, any value written that the row does not list also fails the row.
TEST(DecideLaunch, TableOfStoredStatesAndStarts) {
    const std::vector<Row> rows = Rows();
    for (const Row& r : rows) {
        TableStore store;
        store.integers = r.integers;
        store.dates = r.dates;
        store.failWrite = r.failWrite;
        bool asked = false;
        const LaunchOutcome out = DecideLaunch(store, r.in, [&] {
            asked = true;
            return kAsk;
        });
        EXPECT_EQ(r.ok, out.ok) << r.what;
        EXPECT_EQ(r.mode, out.mode) << r.what;
        EXPECT_EQ(r.asked, asked) << r.what;
        EXPECT_EQ(r.integersAfter, store.integers) << r.what;
        EXPECT_EQ(r.datesAfter, store.dates) << r.what;
        EXPECT_EQ(0, store.depth) << r.what;
    }
}

// Here the callback would answer 1, but the outcome must still be a failure.
TEST(DecideLaunch, AKeyThatCannotBeOpenedIsAFailure) {
    TableStore store;
    store.openable = false;
    EXPECT_FALSE(DecideLaunch(store, Manual(), [] { return 1; }).ok);
}

// The delay date is a day in the past and a delayed mode of 3 is stored. The outcome reports that
// stored mode both as the override and as the mode, in place of the given override of 1, and no
// question callback is supplied.
TEST(DecideLaunch, AStoredDelayedModeReplacesTheOverride) {
    TableStore store;
    store.integers = {{"DelayedLaunchMode", 3}};
    store.dates = {{"LaunchDelayDate", kNow - 1}};
    const LaunchOutcome out = DecideLaunch(store, WithOverride(Auto(7), 1), nullptr);
    EXPECT_TRUE(out.overrideGiven);
    EXPECT_EQ(3, out.overrideMode);
    EXPECT_EQ(3, out.mode);
}

}  // namespace
}  // namespace kmtray
