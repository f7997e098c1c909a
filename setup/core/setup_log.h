// setup's log: every line goes to the installed sink (the log file in the
// program, a recorder in tests); without a sink lines are dropped.
#pragma once
#include <string>

class SetupLogSink {
public:
    virtual ~SetupLogSink() = default;
    virtual void WriteLogLine(const std::string& message) = 0;
};

// Installs the process-wide sink (null: none); answers the previous one.
SetupLogSink* SetSetupLogSink(SetupLogSink* sink);

void SetupLog(const std::string& message);

// A line from a format of setup's own (never from data) and its values.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void SetupLogf(const char* format, ...);

// True when the value of the environment variable "OVSETUP" asks for the log:
// one of its comma-separated words is "LOG" in any case. The scan ends at a
// word that does not split (a stray quote); the words before it count.
bool LoggingRequested(const std::string& ovsetup);

