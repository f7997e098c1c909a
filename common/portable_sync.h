// A lock and a thread for the portable cores. On Windows they sit on a
// critical section and _beginthreadex (the toolchain's win32 thread model has
// no std::mutex or std::thread); natively on the standard library. This
// header stays free of windows.h.
#pragma once
#include <functional>

namespace km {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    // Room for a CRITICAL_SECTION (24 bytes on 32-bit Windows) or a std::mutex.
    alignas(8) unsigned char storage_[64];
};

class LockGuard {
public:
    explicit LockGuard(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~LockGuard() { mutex_.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Mutex& mutex_;
};

// A joinable thread. The destructor joins a thread that is still running.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { start(std::move(body)); }
    ~Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the system could not start it.
    bool start(std::function<void()> body);
    void join();
    bool joinable() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

void SleepMilliseconds(unsigned milliseconds);

#ifdef _WIN32
namespace detail {
// Starts body on a thread of _beginthreadex; the thread handle, or null when
// the system could not start it. The Win32 layer's thread uses it too.
void* StartNativeThread(std::function<void()> body, unsigned* id);
}  // namespace detail
#endif

}  // namespace km
