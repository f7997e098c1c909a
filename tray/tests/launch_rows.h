// The launch decision's table: each row gives what is stored and how kmtray
// started, and what mode comes out and what is stored after. The portable
// test runs it over a table store, the Windows test over the registry.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tray/core/launch_decision.h"

namespace kmtray {
namespace launchrows {

// Dates are counted in days, with the fraction as the time of day, so kNow + 3 is three days later
// at the same hour.
constexpr double kNow = 46000.5;  // a day in 2025, noon
// Every question callback answers this mode, so a row with mode kAsk and asked set shows that the
// answer became the mode.
constexpr std::int32_t kAsk = 1;  // the user chooses "monitor on" whenever asked

// integersAfter and datesAfter are the complete stored state expected after the decision.
// failWrite, when set, names the one value whose write is refused.
struct Row {
    const char* what;
    std::map<std::string, std::int32_t> integers;
    std::map<std::string, double> dates;
    LaunchInputs in;
    bool ok;
    std::int32_t mode;
    bool asked;
    std::map<std::string, std::int32_t> integersAfter;
    std::map<std::string, double> datesAfter;
    const char* failWrite = "";
};

// delayDays sets a delay in days before the question and starts a number of automatic starts; both
// are zero by default. now is fixed at kNow, so stored dates can be written relative to it.
inline LaunchInputs Auto(std::int32_t delayDays = 0, std::int32_t starts = 0) {
    LaunchInputs in;
    in.autoStart = true;
    in.delayDays = delayDays;
    in.delayStarts = starts;
    in.now = kNow;
    return in;
}
inline LaunchInputs Manual(std::int32_t delayDays = 0, std::int32_t starts = 0) {
    LaunchInputs in = Auto(delayDays, starts);
    in.autoStart = false;
    return in;
}
// An override is a mode given at start; it is stored in place of asking unless a row shows
// otherwise.
inline LaunchInputs WithOverride(LaunchInputs in, std::int32_t mode) {
    in.overrideGiven = true;
    in.overrideMode = mode;
    return in;
}

// Worked rows: with 3 starts, RebootCount rises from 0 to 1 to 2 with the launch delayed, and the
// start that reaches 3 asks, or applies a stored DelayedLaunchMode and writes it as LaunchMode. A
// postponement whose date equals kNow counts as due. A 7-day delay stores only the
// LaunchDialogDelay marker on a manual first start, and the date kNow + 7 on an automatic one. An
// override of 2 postpones by 30 days.
inline std::vector<Row> Rows() {
    return {
        {"nothing stored: ask", {}, {}, Manual(), true, kAsk, true, {}, {}},
        {"monitor on stays on", {{"LaunchMode", 1}}, {}, Auto(), true, 1, false, {{"LaunchMode", 1}}, {}},
        {"off: automatic start ends silently", {{"LaunchMode", 3}}, {}, Auto(), true, 3, false, {{"LaunchMode", 3}}, {}},
        {"off: a manual start asks again", {{"LaunchMode", 3}}, {}, Manual(), true, kAsk, true, {{"LaunchMode", 3}}, {}},
        {"postponed, within its days, automatic", {{"LaunchMode", 2}}, {{"LaunchDate", kNow + 3}}, Auto(), true, 2,
         false, {{"LaunchMode", 2}}, {{"LaunchDate", kNow + 3}}},
        {"postponed, within its days, manual asks", {{"LaunchMode", 2}}, {{"LaunchDate", kNow + 3}}, Manual(), true,
         kAsk, true, {{"LaunchMode", 2}}, {{"LaunchDate", kNow + 3}}},
        {"postponed until exactly now: asks", {{"LaunchMode", 2}}, {{"LaunchDate", kNow}}, Auto(), true, kAsk, true,
         {{"LaunchMode", 2}}, {{"LaunchDate", kNow}}},
        {"postponed without its date: failure", {{"LaunchMode", 2}}, {}, Auto(), false, 2, false,
         {{"LaunchMode", 2}}, {}},
        {"7-day delay, first start manual: marker only", {}, {}, Manual(7), true, kLaunchDelayed, false,
         {{"LaunchDialogDelay", 7}}, {}},
        {"7-day delay, first automatic start: the date", {{"LaunchDialogDelay", 7}}, {}, Auto(7), true,
         kLaunchDelayed, false, {{"LaunchDialogDelay", 7}}, {{"LaunchDelayDate", kNow + 7}}},
        {"7-day delay over, no delayed mode: ask", {}, {{"LaunchDelayDate", kNow - 1}}, Auto(7), true, kAsk, true,
         {}, {{"LaunchDelayDate", kNow - 1}}},
        {"7-day delay over, delayed mode applied", {{"DelayedLaunchMode", 0}}, {{"LaunchDelayDate", kNow - 1}},
         Auto(7), true, 0, false, {{"DelayedLaunchMode", 0}, {"LaunchMode", 0}}, {{"LaunchDelayDate", kNow - 1}}},
        {"delay, later manual start with the marker: ask", {{"LaunchDialogDelay", 7}}, {}, Manual(7), true, kAsk,
         true, {{"LaunchDialogDelay", 7}}, {}},
        {"delay, first manual start with an override: kept for later", {}, {}, WithOverride(Manual(7), 0), true,
         kLaunchDelayed, false, {{"LaunchDialogDelay", 7}, {"DelayedLaunchMode", 0}}, {}},
        {"delay, the override cannot be kept: failure", {}, {}, WithOverride(Manual(7), 0), false, kLaunchDelayed,
         false, {{"LaunchDialogDelay", 7}}, {}, "DelayedLaunchMode"},
        {"3 starts: the first", {}, {}, Auto(0, 3), true, kLaunchDelayed, false, {{"RebootCount", 1}}, {}},
        {"3 starts: the second", {{"RebootCount", 1}}, {}, Auto(0, 3), true, kLaunchDelayed, false,
         {{"RebootCount", 2}}, {}},
        {"3 starts: the third asks", {{"RebootCount", 2}}, {}, Auto(0, 3), true, kAsk, true, {{"RebootCount", 3}}, {}},
        {"3 starts: the third applies a delayed mode", {{"RebootCount", 2}, {"DelayedLaunchMode", 1}}, {},
         Auto(0, 3), true, 1, false, {{"RebootCount", 3}, {"DelayedLaunchMode", 1}, {"LaunchMode", 1}}, {}},
        {"3 starts, manual first: marker", {}, {}, Manual(0, 3), true, kLaunchDelayed, false,
         {{"LaunchDialogRebootDelay", 3}}, {}},
        {"override /ou with nothing stored: mode 0 without asking", {}, {}, WithOverride(Manual(), 0), true, 0, false,
         {{"LaunchMode", 0}}, {}},
        {"override to postpone: 30 days", {}, {}, WithOverride(Auto(), 2), true, 2, false, {{"LaunchMode", 2}},
         {{"LaunchDate", kNow + 30}}},
        {"override that cannot be stored: not taken, not asked", {}, {}, WithOverride(Auto(), 1), true,
         kLaunchUndecided, false, {}, {}, "LaunchMode"},
    };
}

}  // namespace launchrows
}  // namespace kmtray
