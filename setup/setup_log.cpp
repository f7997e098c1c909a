/*
 * Keeps one process-wide log sink, swapped atomically. With no sink set, SetupLog drops the line.
 */
#include "setup_log.h"

#include <atomic>

#include "setup/value_syntax.h"

namespace {

std::atomic<SetupLogSink*> g_sink{nullptr};

}  // namespace

SetupLogSink* SetSetupLogSink(SetupLogSink* sink) { return g_sink.exchange(sink); }

void SetupLog(const std::string& message) {
    if (SetupLogSink* sink = g_sink.load()) sink->WriteLogLine(message);
}


bool LoggingRequested(const std::string& ovsetup) {
    std::string_view rest = ovsetup;
    std::string word;
    // Stops when the rest is used up or no further word can be extracted.
    while (!rest.empty() && ExtractToken(rest, word, ',', true))
        if (EqualsIgnoringCase(word, "LOG")) return true;
    return false;
}
