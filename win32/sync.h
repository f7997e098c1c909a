// Locks, events and threads over the Win32 primitives. The toolchain's win32
// thread model has no std::mutex or std::thread, and winpthreads would pull
// in functions Windows XP lacks.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "win32/handle.h"

namespace win {

class CriticalSection {
public:
    CriticalSection() { ::InitializeCriticalSection(&section_); }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void lock() { ::EnterCriticalSection(&section_); }
    void unlock() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Holds a critical section for a scope.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(section) { section_.lock(); }
    ~ScopedLock() { section_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& section_;
};

// A kernel event; manual-reset unless asked otherwise.
class Event {
public:
    enum Reset { Manual, Auto };
    explicit Event(Reset reset = Manual, bool signalled = false)
        : handle_(::CreateEventW(nullptr, reset == Manual, signalled, nullptr)) {}
    bool valid() const { return handle_.valid(); }
    HANDLE get() const { return handle_.get(); }
    void set() { ::SetEvent(handle_.get()); }
    void reset() { ::ResetEvent(handle_.get()); }
    // True when signalled within the wait.
    bool wait(DWORD milliseconds = INFINITE) const {
        return ::WaitForSingleObject(handle_.get(), milliseconds) == WAIT_OBJECT_0;
    }

private:
    Handle handle_;
};

// A joinable thread over _beginthreadex. The destructor joins. An exception
// that escapes the body ends the thread quietly: bodies report their own failures.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { start(std::move(body)); }
    ~Thread() { join(); }
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            join();
            handle_ = std::move(other.handle_);
            id_ = other.id_;
        }
        return *this;
    }

    // False when the system could not start it (the last error says why).
    bool start(std::function<void()> body);
    // Waits for the end; true when it ended within the wait.
    bool join(DWORD milliseconds = INFINITE);
    bool joinable() const { return handle_.valid(); }
    HANDLE handle() const { return handle_.get(); }
    DWORD id() const { return id_; }

private:
    Handle handle_;
    DWORD id_ = 0;
};

}  // namespace win
