// The setup log as a file: each line is appended at once, opened and closed
// for every line, so that the main thread and the worker share no handle.
#pragma once
#include <string>

#include "setup/core/setup_log.h"

class SetupLogFile : public SetupLogSink {
public:
    explicit SetupLogFile(std::string path = "C:\\SETUP.LOG") : path_(std::move(path)) {}
    // "MM/DD/YY HH:MM:SS - message" and CR LF, in local time.
    void WriteLogLine(const std::string& message) override;

private:
    std::string path_;
};

// Installs a SetupLogFile on C:\SETUP.LOG when "OVSETUP" asks for the log
// (decided once per process); answers whether it did.
bool InstallSetupLogFromEnvironment();
