// How the worker picks the next record to evaluate, under the list's busy
// flag: the first record a request marked (StatusPending or StatusForce),
// and what to do with it.
#pragma once
#include <memory>
#include <vector>

#include "raredaro/core/busy_flag.h"
#include "raredaro/core/engine_types.h"

namespace raredaro {

enum class Pick {
    Nothing,    // no marked record, or the flag could not be taken
    Scan,       // due: walk the volume
    NotDue,     // report the stored figures
    Cancelled,  // cancelled before its pass: report the abort, then drop it
};

// The request bits are cleared on the picked record; a record to scan also
// loses StatusComplete and gains StatusScanning. The flag is released on
// every way out, a throwing due test included.
template <class Record, class DueTest>
Pick PickNextRecord(BusyFlag& busy, const std::vector<std::unique_ptr<Record>>& records, DueTest isDue,
                    Record** picked) {
    *picked = nullptr;
    BusyScope held(busy);
    if (!held.held()) return Pick::Nothing;
    for (const auto& owned : records) {
        Record* r = owned.get();
        if (!r->has(StatusForce | StatusPending)) continue;
        *picked = r;
        if (r->has(StatusCancel)) {
            r->clear(StatusForce | StatusPending);
            return Pick::Cancelled;
        }
        if (isDue(*r)) {
            r->clear(StatusComplete | StatusForce | StatusPending);
            r->set(StatusScanning);
            return Pick::Scan;
        }
        r->clear(StatusForce | StatusPending);
        return Pick::NotDue;
    }
    return Pick::Nothing;
}

}  // namespace raredaro
