/*
 * Builds km::Mutex and km::Thread on a critical section and _beginthreadex under _WIN32, and on
 * std::mutex and std::thread elsewhere. Each Mutex constructs its native lock in place inside its
 * own byte storage and reaches it through native(). A Thread holds one opaque handle that join()
 * waits on, releases and clears. start, the destructor and move assignment each call join before
 * the handle is replaced or dropped.
 */
#include "common/portable_sync.h"

#include <memory>
#include <new>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <chrono>
#include <mutex>
#include <thread>
#endif

namespace km {

#ifdef _WIN32
using NativeMutex = CRITICAL_SECTION;
#else
using NativeMutex = std::mutex;
#endif
// Stops the build if the platform's lock would not fit the 64 bytes that Mutex reserves in the
// header.
static_assert(sizeof(NativeMutex) <= 64, "Mutex storage too small");

namespace {
// The lock was made by placement new inside the byte array, so std::launder is needed to use a
// pointer to the array as a pointer to the lock.
NativeMutex* native(unsigned char* storage) { return std::launder(reinterpret_cast<NativeMutex*>(storage)); }
}  // namespace

#ifdef _WIN32
Mutex::Mutex() { ::InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
Mutex::~Mutex() { ::DeleteCriticalSection(native(storage_)); }
void Mutex::lock() { ::EnterCriticalSection(native(storage_)); }
void Mutex::unlock() { ::LeaveCriticalSection(native(storage_)); }

namespace {
unsigned __stdcall threadMain(void* arg) {
    // Takes back ownership of the function that StartNativeThread allocated, so it is destroyed
    // when the thread ends, whether body returns or throws.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    try {
        (*body)();
    } catch (...) {
        // An exception must not leave the thread's entry; the body reports its own failures.
    }
    return 0;
}
}  // namespace

void* detail::StartNativeThread(std::function<void()> body, unsigned* id) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    uintptr_t h = ::_beginthreadex(nullptr, 0, threadMain, owned.get(), 0, id);
    if (h == 0) return nullptr;
    // Ownership passes to the new thread only once the thread exists; when _beginthreadex returns
    // 0, owned still holds the function and frees it on return.
    owned.release();
    return reinterpret_cast<void*>(h);
}

bool Thread::start(std::function<void()> body) {
    // Waits for and closes any earlier thread, so its handle is not overwritten while it is still
    // running.
    join();
    handle_ = detail::StartNativeThread(std::move(body), nullptr);
    return handle_ != nullptr;
}

void Thread::join() {
    if (!handle_) return;
    ::WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}
#else
Mutex::Mutex() { new (storage_) std::mutex; }
Mutex::~Mutex() { native(storage_)->~mutex(); }
void Mutex::lock() { native(storage_)->lock(); }
void Mutex::unlock() { native(storage_)->unlock(); }

bool Thread::start(std::function<void()> body) {
    join();
    handle_ = new std::thread(std::move(body));
    return true;
}

void Thread::join() {
    if (!handle_) return;
    auto* t = static_cast<std::thread*>(handle_);
    t->join();
    delete t;
    handle_ = nullptr;
}
#endif

Thread::~Thread() { join(); }

#ifdef _WIN32
void SleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }
#else
void SleepMilliseconds(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
#endif

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // The thread this object held is joined before it takes the other's handle; a self-move
        // changes nothing.
        join();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

}  // namespace km
