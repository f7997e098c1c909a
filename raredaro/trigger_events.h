// Dispids of the trigger's events (_IOKMTriggerEvents), for the engine that
// raises them and the clients that sink them.
#pragma once

namespace raredaro {

enum TriggerEventId : long {
    kTEAdvise = 1,    // (handle, advise CLSID, flags)
    kTEDone = 2,      // (handle, result)
    kTEProgress = 3,  // (handle, per mille)
    kTEStart = 4,     // (handle)
    kTEEnd = 5,       // (result)
};

}  // namespace raredaro
