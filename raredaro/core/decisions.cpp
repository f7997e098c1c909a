/*
 * Decisions the engine makes from plain numbers, with no state of their own: how long a schedule
 * zone waits, whether a record is due, which over-threshold bits the census figures raise, how a
 * byte count is scaled into a signed 32-bit value with a unit, and how a policy's fixed fields are
 * laid over the stored settings or kept out of a client's change.
 */
#include "raredaro/core/decisions.h"

namespace raredaro {

// False only for ZoneStartup, which has no interval; an unknown zone counts as hourly. A
// ScheduledHours zone with scheduleHours 0 gives a zero interval, so IsDue is then true for every
// record that is not disabled.
bool ZoneInterval(const EngineSettings& settings, std::uint64_t* interval) {
    std::uint64_t hours;
    switch (settings.scheduleZone) {
        case ZoneHourly: hours = 1; break;
        case ZoneDaily: hours = 24; break;
        case ZoneBiWeekly: hours = 84; break;
        case ZoneWeekly: hours = 168; break;
        case ZoneBiMonthly: hours = 360; break;
        case ZoneMonthly: hours = 720; break;
        case ZoneQuarterly: hours = 2184; break;
        case ZoneBiAnnually: hours = 4392; break;
        case ZoneAnnually: hours = 8760; break;
        case ZoneScheduledHours: hours = settings.scheduleHours; break;
        // Widened before multiplying: 65535 days * 24 does not fit in 16 bits but does in 64.
        case ZoneScheduledDays: hours = std::uint64_t{settings.scheduleDays} * 24; break;
        case ZoneStartup: return false;
        default: hours = 1; break;
    }
    *interval = hours * kHour;
    return true;
}

// Force is tested before Disabled, so a forced record is due even while disabled; a startup zone
// is never due on time alone.
bool IsDue(std::uint32_t status, std::uint64_t lastUpdate, std::uint64_t now, const EngineSettings& settings) {
    if (status & StatusForce) return true;
    if (status & StatusDisabled) return false;
    std::uint64_t interval;
    if (!ZoneInterval(settings, &interval)) return false;
    // Unsigned: a LastUpdateTime in the future wraps to a huge age, so it is due.
    return now - lastUpdate >= interval;
}

bool EvaluateThresholds(const VolumeCounts& c, const EngineSettings& s, std::uint32_t* status) {
    bool advise = false;
    // The protected share in tenths of a percent: 800 of 1000 files protected gives 800, and an
    // empty volume counts as fully protected (1000). With threshold 150, 1000 - 800 = 200 >= 150
    // raises the bit.
    const std::uint64_t ratio = (c.bytes == 0 || c.files == 0) ? 1000 : c.filesProtected * 1000 / c.files;

    // A threshold that is on but not reached leaves its bit as it was, so a bit once raised stays
    // set; only turning the threshold off (0) clears it. A ratio above 1000 is never over.
    if (s.percentFilesThreshold != 0 && ratio <= 1000 && 1000 - ratio >= s.percentFilesThreshold) {
        *status |= StatusOverPercent;
        advise = true;
    } else if (s.percentFilesThreshold == 0) {
        *status &= ~std::uint32_t{StatusOverPercent};
    }

    const std::uint64_t unprotectedFiles = c.files > c.filesProtected ? c.files - c.filesProtected : 0;
    if (s.filesThreshold != 0 && unprotectedFiles > s.filesThreshold) {
        *status |= StatusOverFiles;
        advise = true;
    } else if (s.filesThreshold == 0) {
        *status &= ~std::uint32_t{StatusOverFiles};
    }

    // Protected bytes are allocation sizes and may exceed the used space the
    // system reports (hard links, junctions, compressed files): no wrap-around.
    const std::uint64_t unprotectedBytes = c.bytes > c.bytesProtected ? c.bytes - c.bytesProtected : 0;
    // Whole megabytes: 1.5 MB unprotected counts as 1, so it is over a threshold of 1 only from 2
    // MB.
    if (s.mbThreshold != 0 && (unprotectedBytes >> 20) > s.mbThreshold) {
        *status |= StatusOverMB;
        advise = true;
    } else if (s.mbThreshold == 0) {
        *status &= ~std::uint32_t{StatusOverMB};
    }
    return advise;
}

// Shifts right by 10 per unit, at most four times, until the count survives the signed 32-bit
// round trip: 3 * 2^30 does not fit, 3 * 2^20 = 3145728 does, giving {3145728, 1}.
ScaledBytes ScaleBytes(std::uint64_t count) {
    std::int32_t unit = 0;
    auto fits = [](std::uint64_t v) {
        const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(low)) == v;
    };
    while (!fits(count) && unit < 4) {
        count >>= 10;
        ++unit;
    }
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(count)), unit};
}

namespace {

// pick(policy field, the setting it fixes) for each of the six.
template <class Pick>
void ForEachFixed(const EnginePolicy& policy, Pick pick) {
    // Each policy field is paired with the settings member it fixes, so WithPolicy and KeepFixed
    // walk one list and agree on the fields.
    pick(policy.percentFilesThreshold, &EngineSettings::percentFilesThreshold);
    pick(policy.filesThreshold, &EngineSettings::filesThreshold);
    pick(policy.mbThreshold, &EngineSettings::mbThreshold);
    pick(policy.scheduleZone, &EngineSettings::scheduleZone);
    pick(policy.scheduleDays, &EngineSettings::scheduleDays);
    pick(policy.scheduleHours, &EngineSettings::scheduleHours);
}

}  // namespace

EngineSettings WithPolicy(EngineSettings stored, const EnginePolicy& policy) {
    ForEachFixed(policy, [&](const auto& fixed, auto field) {
        if (fixed) stored.*field = *fixed;
    });
    return stored;
}

EngineSettings KeepFixed(EngineSettings changed, const EngineSettings& stored, const EnginePolicy& policy) {
    ForEachFixed(policy, [&](const auto& fixed, auto field) {
        // A fixed field goes back to its stored value, not to the policy's, so the store keeps
        // what it had.
        if (fixed) changed.*field = stored.*field;
    });
    return changed;
}

}  // namespace raredaro
