// Small helpers shared by the client's tests.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench_env.h"
#include "httpclient/ovhttp.h"

// Reads the rest of the current response's body; the client's result.
inline int ReadBody(OVHTTP& client, std::string* body) {
    body->clear();
    char buffer[4096];
    for (;;) {
        int count = 0;
        const int result = client.DoGetIntoBuffer(buffer, sizeof buffer, &count);
        if (result != OVHTTP_SUCCESS) return result;
        if (count == 0) return OVHTTP_SUCCESS;
        body->append(buffer, count);
    }
}

// How many requests for path the origin server has seen so far.
inline int RequestsSeen(const std::string& path) {
    OVHTTP client;
    std::string body;
    if (client.SetURL(OriginUrl("/count" + path).c_str()) != 0 || ReadBody(client, &body) != OVHTTP_SUCCESS)
        return -1;
    return std::stoi(body);
}

// Ends the test program when the code under test hangs, instead of letting
// it hold the run for minutes: a bound far above what any case takes, not a
// measure of speed.
class HangGuard {
public:
    explicit HangGuard(const char* what, DWORD limitMs = 30000)
        : what_(what), limitMs_(limitMs), done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = ::CreateThread(nullptr, 0, &HangGuard::watch, this, 0, nullptr);
    }
    ~HangGuard() {
        ::SetEvent(done_);
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        ::CloseHandle(done_);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static DWORD WINAPI watch(LPVOID self) {
        const HangGuard* guard = static_cast<HangGuard*>(self);
        if (::WaitForSingleObject(guard->done_, guard->limitMs_) == WAIT_OBJECT_0) return 0;
        std::fprintf(stderr, "HANG: %s still running after %lu ms\n", guard->what_,
                     static_cast<unsigned long>(guard->limitMs_));
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
        return 1;
    }

    const char* what_;
    DWORD limitMs_;
    HANDLE done_;
    HANDLE thread_ = nullptr;
};

// Short limits, so that a stalled or trickling server ends a case in about
// a second: one second of wait, at least 100 bytes in every second.
inline OVHTTPLimits ShortLimits() {
    OVHTTPLimits limits;
    limits.waitMs = 1000;
    limits.lowSpeedBytes = 100;
    limits.lowSpeedWindowMs = 1000;
    return limits;
}
