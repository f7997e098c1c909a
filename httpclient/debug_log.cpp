/*
 * Keeps one process-wide log state, made on first use and never freed. DebugOutput, DebugError and
 * Assert each format into their own fixed 4096-byte buffer under a single mutex and pass the text
 * to outputLocked. The level gates everything: DebugOutput needs a non-zero level at least its
 * own, while DebugError and failed Asserts are formatted regardless and dropped inside
 * outputLocked at level 0. The file is opened lazily, in append mode, and flushed after each text.
 * Standard output is used only when there is neither a third stream nor a file stream. DebugMgr's
 * setters change the same state under the same mutex.
 */
#include "httpclient/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include "common/portable_sync.h"
#include <new>
#include <string>

namespace {

// Deliberately never destroyed: clients destroyed during static destruction
// still log, and each text is flushed as it is written.
struct LogState {
    // The level is atomic so it can be checked without taking the lock.
    std::atomic<int> level{0};
    km::Mutex lock;  // the shared buffers and the streams
    std::string fileName;
    std::unique_ptr<std::ofstream> file;
    std::ostream* second = nullptr;
    std::ostream* third = nullptr;
    char outputBuffer[DebugMgr::kBufferSize] = {};
    char errorBuffer[DebugMgr::kBufferSize] = {};
    char assertBuffer[DebugMgr::kBufferSize] = {};
};

LogState& state() {
    // A function-local static is initialised once even under concurrent first calls, and the
    // pointer is never deleted.
    static LogState* s = new LogState;
    return *s;
}

void createFileLocked(LogState& s) {
    // Nothing is opened at level 0 or without a name, so a name may be set before the level. Once
    // a stream exists, it is never reopened here.
    if (s.level.load() == 0 || s.file || s.fileName.empty()) return;
    s.file.reset(new (std::nothrow) std::ofstream);
    // An allocation failure leaves file null, so each later text retries the open and meanwhile
    // goes to standard output.
    if (!s.file) {
        std::fprintf(stderr, "DebugMgr::CheckCreateOutputFile : ERROR creating output file \"%s\".\n",
                     s.fileName.c_str());
        return;
    }
    // A file that cannot be opened keeps its stream in the failed state, so
    // later texts are lost rather than sent to standard output.
    s.file->open(s.fileName.c_str(), std::ios::out | std::ios::app);
}

void outputLocked(LogState& s, const char* text) {
    if (s.level.load() == 0) return;
    createFileLocked(s);
    if (s.file) {
        *s.file << text;
        s.file->flush();
    }
    if (s.second) *s.second << text;
    // A third stream replaces standard output; a second stream only adds a copy.
    if (s.third) {
        *s.third << text;
        return;
    }
    if (!s.file) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void formatAndOutput(char* buffer, const char* overflowNotice, const char* invalidNotice,
                     const char* format, std::va_list args) {
    LogState& s = state();
    try {
        km::LockGuard hold(s.lock);
        // vsnprintf truncates and returns the full length. A 5000-character text yields the
        // overflow notice followed by its first 4095 characters; any text of 4095 or more
        // characters is flagged.
        const int length = std::vsnprintf(buffer, DebugMgr::kBufferSize, format, args);
        if (length < 0) {
            // For a bad format, the buffer is emptied so only the notice carries content.
            buffer[0] = '\0';
            outputLocked(s, invalidNotice);
        } else if (length + 1 >= DebugMgr::kBufferSize) {
            outputLocked(s, overflowNotice);
        }
        outputLocked(s, buffer);
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace

void DebugOutput(int level, const char* format, ...) {
    LogState& s = state();
    const int current = s.level.load();
    // Texts are filtered out when the level is 0, when a non-zero level is below the requested
    // one, or when the format is null.
    if (current == 0 || current < level || !format) return;
    std::va_list args;
    va_start(args, format);
    formatAndOutput(s.outputBuffer, "DebugOutput: BUFFER OVERFLOW!", "DebugOutput: INVALID FORMAT.",
                    format, args);
    va_end(args);
}

void DebugError(const char* format, ...) {
    LogState& s = state();
    if (!format) return;
    std::va_list args;
    va_start(args, format);
    formatAndOutput(s.errorBuffer, "DebugError: BUFFER OVERFLOW!", "DebugError: INVALID FORMAT.",
                    format, args);
    va_end(args);
}

void Assert(bool condition, const char* format, ...) {
    // A holding condition returns before the shared state is touched.
    if (condition || !format) return;
    LogState& s = state();
    std::va_list args;
    va_start(args, format);
    formatAndOutput(s.assertBuffer, "Assert: BUFFER OVERFLOW!", "Assert: INVALID FORMAT.", format,
                    args);
    va_end(args);
}

void DebugMgr::SetDebugLevel(int level) { state().level.store(level); }

int DebugMgr::GetDebugLevel() { return state().level.load(); }

void DebugMgr::SetOutputFileName(const char* name) {
    LogState& s = state();
    try {
        km::LockGuard hold(s.lock);
        s.file.reset();
        // A null name becomes empty, which stops file output and lets texts reach standard output.
        s.fileName = name ? name : "";
    } catch (...) {
    }
}

bool DebugMgr::HasOutputFileName() {
    LogState& s = state();
    km::LockGuard hold(s.lock);
    return !s.fileName.empty();
}

void DebugMgr::SetOutputStreams(std::ostream* second, std::ostream* third) {
    LogState& s = state();
    km::LockGuard hold(s.lock);
    s.second = second;
    // The streams are not owned, so each must outlive its use here until it is replaced.
    s.third = third;
}

void DebugMgr::CheckCreateOutputFile() {
    LogState& s = state();
    try {
        km::LockGuard hold(s.lock);
        createFileLocked(s);
    } catch (...) {
    }
}
