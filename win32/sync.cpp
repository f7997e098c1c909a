/*
 * Starts and joins the native thread behind Thread; start first joins any earlier thread, and join
 * clears the handle and id only once the thread has ended.
 */
#include "win32/sync.h"

#include "common/portable_sync.h"

namespace win {

bool Thread::start(std::function<void()> body) {
    join();
    unsigned id = 0;
    HANDLE h = static_cast<HANDLE>(km::detail::StartNativeThread(std::move(body), &id));
    if (!h) return false;
    handle_.reset(h);
    id_ = id;
    return true;
}

bool Thread::join(DWORD milliseconds) {
    if (!handle_.valid()) return true;
    if (::WaitForSingleObject(handle_.get(), milliseconds) != WAIT_OBJECT_0) return false;
    handle_.reset();
    id_ = 0;
    return true;
}

}  // namespace win
