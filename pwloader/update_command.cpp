#include "pwloader/update_command.h"

namespace pwloader {

std::string UpdateCommandLine(const char* path, const char* product) {
    std::string line(path ? path : "");
    line += " /u";
    if (product && *product) {
        line += " /p=";
        line += product;
    }
    return line;
}

}  // namespace pwloader
