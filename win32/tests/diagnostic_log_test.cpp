// The diagnostic log under Wine: what a window's barrier swallows reaches the
// module's log file; levels; two processes writing across the rotation.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scratch_tree.h"
#include "win32/diagnostic_log.h"
#include "win32/window.h"

namespace {

// Reads the file as raw bytes, with no newline translation, so the CRLF endings the checks look
// for stay intact; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ThrowingWindow : public win::WindowBase {
protected:
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_USER + 5) throw std::runtime_error("list refresh failed on purpose");
        return defaultMessage(msg, wp, lp);
    }
};

// Sets a process environment variable for its own lifetime and unsets it with a null value on
// destruction; name_ keeps the caller's pointer, so the name must outlive the object, as the
// literals used here do.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) { ::SetEnvironmentVariableA(name, value); }
    ~EnvironmentValue() { ::SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

TEST(DiagnosticLog, AWindowHandlerThatThrowsLeavesAnErrorLineWithTimeAndIds) {
    kmtest::ScratchTree folder("diaglog");
    win::DiagnosticLog log(folder.path() + "\\made\\here\\kmtray.log");
    win::InstallModuleLog(&log);
    ThrowingWindow w;
    ASSERT_TRUE(w.create(::GetModuleHandleW(nullptr), win::WindowClass{L"KmLogProbe"}, 0, L"", WS_POPUP, RECT{},
                         nullptr));
    ::SendMessageW(w.hwnd(), WM_USER + 5, 0, 0);
    w.destroy();
    win::InstallModuleLog(nullptr);

    const std::string text = ReadAll(log.path());
    char ids[64];
    // The line must carry this process's and this thread's ids, since SendMessageW to a window on
    // the calling thread runs its handler on that same thread.
    std::snprintf(ids, sizeof ids, " [pid %lu tid %lu] E ", ::GetCurrentProcessId(), ::GetCurrentThreadId());
    EXPECT_NE(text.find(std::string(ids) + "swallowed exception: list refresh failed on purpose\r\n"),
              std::string::npos)
        << text;
    // Starts with the date and time: "yyyy-mm-dd hh:mm:ss.mmm".
    unsigned y, mo, d, h, mi, s, ms;
    // sscanf returns 7 only when all seven fields parse from the first character on, so the file
    // has to begin with the timestamp.
    EXPECT_EQ(7, std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u.%3u", &y, &mo, &d, &h, &mi, &s, &ms)) << text;
}

TEST(DiagnosticLog, ErrorsAlwaysOtherLevelsOnlyWhenAsked) {
    // Each row gives the variable's value, the level the log is made with, the line's level and
    // whether it should land: errors always, "verbose" admits verbose, "1" warnings but not info,
    // an unknown value nothing extra, and an info-level log takes info lines.
    struct Case {
        const char* environment;  // KEEPMARK_LOG, null: unset
        int logLevel;
        int lineLevel;
        bool written;
    } cases[] = {
        {nullptr, win::kLogError, win::kLogError, true},     {nullptr, win::kLogError, win::kLogWarning, false},
        {nullptr, win::kLogError, win::kLogVerbose, false},  {"verbose", win::kLogError, win::kLogVerbose, true},
        {"1", win::kLogError, win::kLogWarning, true},       {"1", win::kLogError, win::kLogInfo, false},
        {"rubbish", win::kLogError, win::kLogWarning, false}, {nullptr, win::kLogInfo, win::kLogInfo, true},
    };
    kmtest::ScratchTree folder("diaglevel");
    int n = 0;
    for (const Case& c : cases) {
        // Set before the log is made and unset only after it is destroyed, since locals go in
        // reverse order; a null value runs the case with the variable unset.
        EnvironmentValue env("KEEPMARK_LOG", c.environment);
        // A folder of its own, made with the first line written: a run that logs nothing leaves no folder.
        const std::string own = folder.path() + "\\case" + std::to_string(n++);
        const std::string path = own + "\\kmtray.log";
        win::DiagnosticLog log(path, c.logLevel);
        EXPECT_EQ(c.written, log.write(c.lineLevel, "a line"));
        EXPECT_EQ(c.written, !ReadAll(path).empty()) << (c.environment ? c.environment : "unset") << " " << c.lineLevel;
        EXPECT_EQ(c.written, ::GetFileAttributesA(own.c_str()) != INVALID_FILE_ATTRIBUTES) << own;
    }
}

// Run as a child process by the next test: writes KM_LOG_LINES lines to KM_LOG_PATH.
const unsigned long kCap = 300 * 1024;
const char kGo[] = "KmDiagnosticLogTestGo";
const char kReady[] = "KmDiagnosticLogTestReady";
// Skips in a normal run; it writes only when the rotation test starts this executable with
// KM_LOG_PATH set, taking its tag and line count from the environment the parent handed down.
TEST(DiagnosticLogWriter, WritesItsLines) {
    char path[MAX_PATH], tag[8], lines[16];
    if (!::GetEnvironmentVariableA("KM_LOG_PATH", path, sizeof path)) GTEST_SKIP() << "run by the rotation test";
    ::GetEnvironmentVariableA("KM_LOG_TAG", tag, sizeof tag);
    ::GetEnvironmentVariableA("KM_LOG_LINES", lines, sizeof lines);
    win::DiagnosticLog log(path, win::kLogError, kCap);
    // Both writers start together, so their lines interleave.
    HANDLE go = ::OpenEventA(SYNCHRONIZE, FALSE, kGo);
    HANDLE ready = ::OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, kReady);
    // Each child releases the semaphore once to say it is ready, then waits on the parent's event.
    ASSERT_TRUE(go && ready);
    ::ReleaseSemaphore(ready, 1, nullptr);
    ::CloseHandle(ready);
    ::WaitForSingleObject(go, 60000);
    ::CloseHandle(go);
    for (int i = 0, n = std::atoi(lines); i < n; ++i)
        log.write(win::kLogError, "writer %s line %04d ..........................................", tag, i);
}

TEST(DiagnosticLog, TwoProcessesWritingAcrossTheCapLoseAndTearNoLine) {
    kmtest::ScratchTree folder("diagrotate");
    const std::string path = folder.path() + "\\shared.log";
    const int kLines = 2000;  // two writers' lines fill the cap once and a half: one rotation, nothing dropped
    char exe[MAX_PATH];
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // Manual reset, so one SetEvent wakes both children; the semaphore starts at 0 and counts up
    // to the two ready signals.
    HANDLE go = ::CreateEventA(nullptr, TRUE, FALSE, kGo);
    HANDLE ready = ::CreateSemaphoreA(nullptr, 0, 2, kReady);
    std::vector<PROCESS_INFORMATION> children;
    for (const char* tag : {"A", "B"}) {
        // With a null environment block CreateProcessA gives the child the parent's current
        // environment, so these values, set and unset within each iteration, hand each child its
        // own tag.
        EnvironmentValue p("KM_LOG_PATH", path.c_str()), t("KM_LOG_TAG", tag),
            l("KM_LOG_LINES", std::to_string(kLines).c_str());
        std::string command = std::string("\"") + exe + "\" --gtest_filter=DiagnosticLogWriter.*";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        // The children's output would hold a "PASSED" line of their own; the checks below are what counts.
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        children.push_back(pi);
    }
    // Both children must be ready before the event is set, so their writes overlap instead of
    // running one after the other.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(ready, 120000));
    ::SetEvent(go);
    for (PROCESS_INFORMATION& pi : children) {
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pi.hProcess, 120000));
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }

    ::CloseHandle(go);
    ::CloseHandle(ready);
    // An empty .1 file means no rotation happened; each file must also stay within kCap, 307200
    // bytes.
    const std::string older = ReadAll(path + ".1"), newer = ReadAll(path);
    ASSERT_FALSE(older.empty()) << "no rotation";
    EXPECT_LE(older.size(), kCap);
    EXPECT_LE(newer.size(), kCap);
    std::map<std::string, int> next;  // per writer, the line expected next
    std::istringstream lines(older + newer);
    std::string line;
    while (std::getline(lines, line)) {
        char tag[4];
        int number = -1;
        const size_t at = line.find("] E writer ");
        // A line without the marker was torn, cut short or mixed with the other writer's bytes.
        ASSERT_NE(std::string::npos, at) << "torn line: " << line;
        ASSERT_EQ(2, std::sscanf(line.c_str() + at, "] E writer %3s line %d", tag, &number)) << line;
        // next[tag] starts at 0 for an unseen writer; reading the older file first, each writer's
        // numbers must run 0, 1, 2 with none missing or repeated across both files.
        ASSERT_EQ(next[tag], number) << "writer " << tag << " lost or repeated a line";
        // getline splits on \n only, so every CRLF line still ends with \r.
        ASSERT_EQ('\r', line.back()) << line;
        ++next[tag];
    }
    EXPECT_EQ(kLines, next["A"]);
    EXPECT_EQ(kLines, next["B"]);
}

}  // namespace
