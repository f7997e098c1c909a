/*
 * Checks the pure helpers behind both wizard pages with fixed inputs. It covers the duration text,
 * the first page's row order and ticked total, the second page's progress and time-left figures,
 * and the row, outcome and restart choices after an install.
 */
#include "updates/core/wizard_choices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The unit words as their ids; the amount and pair patterns as in English.
std::string Unit(unsigned id) {
    // Resource lookup for these tests: ids 32990 and 32991 give the amount and pair patterns, and
    // any other id comes back as its number in angle brackets, so each expected string shows which
    // word id was picked.
    if (id == 32990) return "%1 %2";
    if (id == 32991) return "%1, %2";
    return "<" + std::to_string(id) + ">";
}

// Boundaries traced: 60 stays a single amount, while 61 splits into 1 and 1. 1000 gives 16 and 40,
// and 3600 stays in that pair as 60 and 0. 3601 moves up a unit to 1 and 0, dropping the leftover
// 1. A count of 1 picks a different word id than other counts, 0 included.
TEST(FormatDuration, UnitsAndBoundaries) {
    const struct {
        unsigned long seconds;
        const char* text;
    } cases[] = {
        {0, "0 <32910>"},
        {1, "1 <32911>"},
        {2, "2 <32910>"},  // 7 200 bytes at 3072 per second
        {60, "60 <32910>"},
        {61, "1 <32907>, 1 <32911>"},
        {1000, "16 <32899>, 40 <32910>"},  // 3 072 000 bytes
        {3600, "60 <32899>, 0 <32910>"},   // 11 059 200 bytes
        {3601, "1 <32908>, 0 <32899>"},    // 11 062 272 bytes
        {3660, "1 <32908>, 1 <32907>"},
        {7322, "2 <32909>, 2 <32899>"},
        {0xFFFFFFFEul, "1193046 <32909>, 28 <32899>"},
    };
    // The largest case shows that the top count has no cap: 4294967294 splits into 1193046 and 28.
    for (const auto& c : cases) EXPECT_EQ(updates::FormatDuration(c.seconds, Unit), c.text) << c.seconds;
    // Another language's order and joint come from its patterns.
    const auto japanese = [](unsigned id) { return id == 32990 ? "%1%2" : id == 32991 ? "%1 %2" : Unit(id); };
    // Only the two patterns change here: the amount joins with no space and the pair with a space,
    // while the unit ids stay the same.
    EXPECT_EQ("2<32909> 2<32899>", updates::FormatDuration(7322, japanese));
    // Ties the byte figures in the table to kModemBytesPerSecond: 7200 bytes give 2 and 11062272
    // bytes give 3601, the counts the first page passes to the duration text.
    EXPECT_EQ(7200ul / updates::kModemBytesPerSecond, 2ul);
    EXPECT_EQ(11062272ul / updates::kModemBytesPerSecond, 3601ul);
}

// Sets only the fields these tests read; every other field keeps UpdateItem's defaults.
UpdateItem Item(const char* name, int group, unsigned long size) {
    UpdateItem item;
    item.distributionName = name;
    item.iconGroup = group;
    item.size = size;
    return item;
}

TEST(WizardChoices, ThisProductComesFirstWhateverTheNames) {
    std::vector<UpdateItem> items;
    // In the map's order, ascending by name.
    for (const UpdateItem& item : {Item("alpha", 4, 1), Item("beta", 1, 1), Item("zeta-km", 0, 1),
                                   Item("zulu", 3, 1), Item("zz-km", 0, 1)})
        items.insert(items.begin() + updates::InsertPosition(items, item), item);
    std::string order;
    for (const UpdateItem& item : items) order += item.distributionName + " ";
    // zeta-km and zz-km, the group 0 rows, go ahead of names that sort before them and keep their
    // arrival order between themselves, as do alpha, beta and zulu.
    EXPECT_EQ(order, "zeta-km zz-km alpha beta zulu ");
}

TEST(WizardChoices, TotalsLeaveOutUnknownAndUntickedSizes) {
    const std::vector<UpdateItem> items{Item("a", 0, 1000), Item("b", 1, updates::kUnknownSize),
                                        Item("c", 1, 0xFFFFFFF0ul), Item("d", 2, 24)};
    // The sum passes 32 bits, so the total must be added in a 64-bit type; b's unknown size adds
    // nothing.
    EXPECT_EQ(updates::TickedTotal(items, {true, true, true, true}), 1000ull + 0xFFFFFFF0ull + 24) << "no overflow";
    // Ticking only an unknown-size row totals 0, which the first page treats as nothing to
    // download.
    EXPECT_EQ(updates::TickedTotal(items, {false, true, false, false}), 0u) << "Next stays disabled";
    EXPECT_EQ(updates::TickedTotal(items, {false, false, false, false}), 0u);
    // Items beyond the flags given count as unticked.
    EXPECT_EQ(updates::TickedTotal(items, {true}), 1000u) << "fewer flags than items";
}

TEST(WizardChoices, ProgressAndTimeLeft) {
    EXPECT_EQ(updates::ProgressPercent(0, 0), 100);
    EXPECT_EQ(updates::ProgressPercent(50, 200), 25);
    EXPECT_EQ(updates::ProgressPercent(0xFFFFFFFFull * 3, 0xFFFFFFFFull * 4), 75) << "no overflow";
    // Done past the total is held at 100 rather than going above it.
    EXPECT_EQ(updates::ProgressPercent(300, 200), 100) << "sizes as reported may be wrong";
    // (31720 - 1000) / 3072 = 10. A rate of 0, or done already past the total, gives 0.
    EXPECT_EQ(updates::SecondsLeft(1000, 31720, 3072), 10u);
    EXPECT_EQ(updates::SecondsLeft(1000, 31720, 0), 0u);
    EXPECT_EQ(updates::SecondsLeft(5000, 1000, 10), 0u);
}

TEST(WizardChoices, RowAndOutcomeTexts) {
    EXPECT_EQ(updates::RowTextForState(1), 32871u);
    EXPECT_EQ(updates::RowTextForState(24), 32873u);
    // A state with no text gives 0, which the second page takes as leaving the row's text
    // unchanged.
    EXPECT_EQ(updates::RowTextForState(3), 0u);
    EXPECT_EQ(updates::RowTextAfterInstall(136), 32874u);
    EXPECT_EQ(updates::RowTextAfterInstall(392), 32904u);
    EXPECT_EQ(updates::RowTextAfterInstall(72), 32876u);
    EXPECT_EQ(updates::RowTextAfterInstall(40), 32878u);
    EXPECT_EQ(updates::OutcomeText(false, 136, false), 32883u);
    // For status 136 the restart flag picks between two texts; 392 with restart gives the same
    // text as 136 with restart.
    EXPECT_EQ(updates::OutcomeText(true, 136, true), 32885u);
    EXPECT_EQ(updates::OutcomeText(true, 136, false), 32882u);
    EXPECT_EQ(updates::OutcomeText(true, 392, true), 32885u);
    EXPECT_EQ(updates::OutcomeText(true, 72, false), 32884u);
    EXPECT_EQ(updates::OutcomeText(true, 2, false), 32880u);
    EXPECT_EQ(updates::OutcomeText(true, 40, false), 32881u);
}

// Keepmark's own update needs a restart even when its files were replaced
// at once: the kmtray still running is the old one.
TEST(WizardChoices, RestartAfterAnInstall) {
    // Status 136 needs a restart only for the own product, 392 always does, and 72 and 40 don't
    // even for it.
    const struct {
        unsigned long status;
        bool ownProduct, restart;
    } cases[] = {{136, false, false}, {136, true, true}, {392, false, true},
                 {392, true, true},   {72, true, false}, {40, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(updates::RestartNeededAfterInstall(c.status, c.ownProduct), c.restart)
            << c.status << " own " << c.ownProduct;
}

}  // namespace
