// What a setup run carries into the run that Windows starts after a restart,
// and the name that keeps one run per setup description.
#pragma once
#include <string>

// The restarted run's arguments: " /~" when this run copied its source, " /~-"
// when the copy failed, nothing when none was tried. Arguments that already
// hold "/~" get nothing more, except that a first "/~-" loses its "-": the
// restarted run owns the copy it runs from.
void AdjustRestartArguments(int copyState, std::string& arguments);

// "SETUP <name>" with every "\" of the name made "_"; in the global namespace
// where the system has one (Windows NT above version 4).
std::string InstanceMutexName(const std::string& setupFileName, bool global);
