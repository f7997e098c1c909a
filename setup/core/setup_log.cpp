/*
 * Sends log lines through one sink pointer that is read and swapped atomically. With no sink
 * installed, each call returns before any formatting is done.
 */
#include "setup/core/setup_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "setup/core/value_syntax.h"

namespace {

std::atomic<SetupLogSink*> g_sink{nullptr};

}  // namespace

SetupLogSink* SetSetupLogSink(SetupLogSink* sink) { return g_sink.exchange(sink); }

void SetupLog(const std::string& message) {
    if (SetupLogSink* sink = g_sink.load()) sink->WriteLogLine(message);
}

void SetupLogf(const char* format, ...) {
    if (!g_sink.load()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Formatting runs twice: first to measure the length, then into a buffer one byte larger for
    // the NUL. The second pass needs the copy made above, because the first vsnprintf uses up
    // args.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> line(length > 0 ? static_cast<std::size_t>(length) + 1 : 1);
    if (length > 0) std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    SetupLog(line.data());
}

bool LoggingRequested(const std::string& ovsetup) {
    std::string_view rest = ovsetup;
    std::string word;
    while (!rest.empty() && ExtractToken(rest, word, ',', true))
        if (EqualsIgnoringCase(word, "LOG")) return true;
    return false;
}
