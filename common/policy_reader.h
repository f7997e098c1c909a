// What Group Policy fixes: every read of a setting that a policy can fix asks
// here first (the engine's thresholds and schedule, kmtray's settings, the
// product configuration's launch options, banner.ini's update values), so no
// path can miss a policy. A value of the wrong type or out of range is
// ignored, with a line in the diagnostic log, and the stored setting applies.
#pragma once
#include <cstdint>
#include <string>

#include "common/policy_table.h"

namespace policy {

// The administrator's value when the policy is set and valid.
bool ReadNumber(Id id, std::uint32_t* value);
bool ReadText(Id id, std::string* value);
// True when the policy is set with a valid value: the setting is shown but
// cannot be changed.
bool IsFixed(Id id);

// The same by the overridden setting's store and name; false when no policy
// covers the setting, or it is not set, or not valid.
bool NumberFor(Store store, const char* setting, std::uint32_t* value);

}  // namespace policy
