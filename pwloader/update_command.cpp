/*
 * Builds the update command line: quotes the path unless it already starts with a quote, then
 * appends the switches.
 */
#include "pwloader/update_command.h"

namespace pwloader {

std::string UpdateCommandLine(const char* path, const char* product) {
    // A null path becomes empty and yields "" /u.
    const std::string program(path ? path : "");
    std::string line;
    if (!program.empty() && program.front() == '"')
        line = program;
    else
        line = "\"" + program + "\"";
    line += " /u";
    if (product && *product) {
        line += " /p=";
        line += product;
    }
    return line;
}

}  // namespace pwloader
