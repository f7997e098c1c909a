/*
 * Decides this run's launch mode from the stored state. DecideLaunch opens the store and reads
 * "LaunchMode", where a missing value means undecided. A postponement whose date has passed
 * becomes undecided again, and an undecided mode goes to Decision::undecided, which applies a
 * first-start delay counted in days or in starts. After the store is closed, a mode that is still
 * undecided, or a postponement or off found on a manual start, is settled by the override or by
 * asking the user. Decision carries the store, the inputs, the outcome so far and a failure flag
 * that makes the outcome not ok.
 */
#include "tray/core/launch_decision.h"

namespace kmtray {

namespace {

struct Decision {
    LaunchStore& store;
    const LaunchInputs& in;
    LaunchOutcome out;
    bool failed = false;

    // Applies the mode saved in "DelayedLaunchMode" by an earlier manual start that had an
    // override. The auto-start paths also mark it as the override, while the manual path only sets
    // the mode.
    void applyStoredDelayedMode(bool markOverride) {
        const auto delayed = store.readInteger("DelayedLaunchMode");
        if (!delayed) return;  // no mode to apply: the user is asked
        out.overrideMode = *delayed;
        if (markOverride) out.overrideGiven = true;
        out.mode = *delayed;
        WriteLaunchMode(store, out.overrideMode, in.remindDays, in.now);  // a failure here changes nothing
    }

    // The first manual start of a delay sets it up; later manual starts apply
    // the delayed mode once there is one.
    void manualStartOfDelay(const char* marker, std::int32_t value) {
        // Any stored marker, even 0, means the delay was already set up.
        if (store.readInteger(marker)) {
            applyStoredDelayedMode(false);
            return;
        }
        // On the first manual start the run is delayed and the marker stores the delay. The
        // override is kept in "DelayedLaunchMode" so a later start can apply it, and only a
        // failure of that write makes the outcome not ok.
        out.mode = kLaunchDelayed;
        store.writeInteger(marker, value);
        if (out.overrideGiven && !store.writeInteger("DelayedLaunchMode", out.overrideMode)) failed = true;
    }

    void undecided() {
        // A day delay wins over a start delay when both are set. The deadline is stored on the
        // first auto start: now 45000.5 with a 7-day delay gives 45007.5, and until then runs are
        // delayed.
        if (in.delayDays != 0 && in.autoStart) {
            auto until = store.readDate("LaunchDelayDate");
            if (!until) {
                until = in.now + in.delayDays;
                store.writeDate("LaunchDelayDate", *until);
            }
            if (in.now < *until)
                out.mode = kLaunchDelayed;
            else
                applyStoredDelayedMode(true);
        } else if (in.delayDays != 0) {
            manualStartOfDelay("LaunchDialogDelay", in.delayDays);
        } else if (in.delayStarts != 0 && in.autoStart) {
            // The count is incremented, then read back. With delayStarts 3, the first and second
            // auto starts are delayed, and the third reaches 3, becomes undecided and applies any
            // stored mode. Without a stored mode, the user is asked.
            store.writeInteger("RebootCount", store.readInteger("RebootCount").value_or(0) + 1);
            out.mode = kLaunchDelayed;
            const auto count = store.readInteger("RebootCount");
            if (count && *count >= in.delayStarts) {
                out.mode = kLaunchUndecided;
                applyStoredDelayedMode(true);
            }
        } else if (in.delayStarts != 0) {
            manualStartOfDelay("LaunchDialogRebootDelay", in.delayStarts);
        }
    }
};

}  // namespace

// Opens the store itself; inside DecideLaunch this nests with the caller's open. Only a
// postponement writes a date, for example now + 30 days.
bool WriteLaunchMode(LaunchStore& store, std::int32_t mode, std::int32_t days, double now) {
    if (!store.open()) return false;
    bool ok = store.writeInteger("LaunchMode", mode);
    if (ok && mode == kLaunchPostponed) ok = store.writeDate("LaunchDate", now + days);
    store.close();
    return ok;
}

LaunchOutcome DecideLaunch(LaunchStore& store, const LaunchInputs& in, const AskLaunchMode& ask) {
    Decision d{store, in, {}};
    d.out.overrideGiven = in.overrideGiven;
    d.out.overrideMode = in.overrideMode;
    // When the key cannot be opened, ok stays false and the mode stays undecided.
    if (!store.open()) return d.out;  // ok stays false
    d.out.mode = store.readInteger("LaunchMode").value_or(kLaunchUndecided);
    if (d.out.mode == kLaunchPostponed) {
        const auto until = store.readDate("LaunchDate");
        // A postponement without a date fails. Before its date it stays postponed; from the date
        // on, the mode is undecided and is asked again.
        if (!until)
            d.failed = true;
        else if (in.now >= *until)
            d.out.mode = kLaunchUndecided;
    } else if (d.out.mode == kLaunchUndecided) {
        d.undecided();
    }
    store.close();
    // A failed outcome still carries the mode and override reached so far.
    if (d.failed) return LaunchOutcome{false, d.out.mode, d.out.overrideGiven, d.out.overrideMode};

    LaunchOutcome out = d.out;
    out.ok = true;
    // A delayed run neither asks nor writes anything.
    if (out.mode == kLaunchDelayed) return out;
    // A user start asks again about a postponement or off, while an auto start keeps them. Monitor
    // on and monitor off are never asked again.
    const bool askAgain = out.mode == kLaunchUndecided ||
                          (!in.autoStart && (out.mode == kLaunchPostponed || out.mode == kLaunchOff));
    if (askAgain) {
        if (out.overrideGiven) {
            // The mode changes only when the override was stored. The user is asked only without
            // an override and with a callable; the answer may be undecided.
            if (WriteLaunchMode(store, out.overrideMode, in.remindDays, in.now)) out.mode = out.overrideMode;
        } else if (ask) {
            out.mode = ask();
        }
    }
    return out;
}

}  // namespace kmtray
