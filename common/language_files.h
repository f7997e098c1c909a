// The files that carry one language, and how a language code names them:
// kmtray's resource module "trayr" CODE ".dll" and the local help pages
// BASE CODE ".htm" beside the English BASE ".htm". The package installs every
// language's files under these names (package/make_package.sh); the program
// takes the first name of each list that exists. Plain C++.
#pragma once
#include <string>
#include <vector>

namespace km {

// A code a file may be named by: 1 to 9 letters or digits ("BuildLang" is a
// value every user may write, so it must not reach outside the folder).
bool IsLanguageCode(const std::string& code);

// "trayr" CODE ".dll", then the English "trayrENU.dll"; only the English one
// for ENU or a code that is no language code.
std::vector<std::string> ResourceModuleNames(const std::string& code);

// BASE CODE ".htm", then the English BASE ".htm"; only the English one for a
// code that is no language code.
std::vector<std::string> HelpPageNames(const std::string& base, const std::string& code);

}  // namespace km
