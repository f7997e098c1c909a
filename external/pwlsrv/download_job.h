// The work of one download or one install on a thread of the engine.
#pragma once
#include <windows.h>

#include <atomic>

#include "win32/handle.h"
#include "win32/sync.h"

namespace pwl {

struct DownloadJob {
    ~DownloadJob() { Stop(); }
    void Stop() {
        stop = true;
        stopEvent.set();
        thread.join();
    }
    // Until the end is signalled; the thread itself may take a moment longer to go.
    bool Running() const { return done.valid() && ::WaitForSingleObject(done.get(), 0) == WAIT_TIMEOUT; }

    std::atomic<bool> stop{false};
    win::Event stopEvent;
    win::Handle done;  // the engine's own handle of the event handed out
    win::Thread thread;
};

}  // namespace pwl
