// The choices of an update run that need no system: the product table, the
// folders of a run, the message of a check's result. Plain C++.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace updates {

// Icon group 0 (this product) to 4 (any other) of a product key, compared
// without regard to case, and the icon resource of each group.
int IconGroupForProduct(std::string_view productKey);
// Keepmark itself ("keepmark", dimpls/keepmark.ini), without regard to case.
bool IsOwnProduct(std::string_view productKey);
int IconResourceForGroup(int group);

// The data folder: "<application data>\Orvane\Patchwell", each level made
// when missing; kmtray's own folder when the application-data folder is
// unknown (empty) or a level cannot be made. makeFolder returns true when
// the folder exists afterwards.
std::string ChooseDataFolder(const std::string& appData, const std::string& kmtrayFolder,
                             const std::function<bool(const std::string&)>& makeFolder);

// The download folder, always with a trailing backslash: the subfolder
// kDownloadSubfolder of the (per-user) temporary folder when the temporary
// folder is a directory (a trailing separator is ignored for the test when the
// path is longer than 3 characters) and makeFolder leaves the subfolder there,
// otherwise the data folder, otherwise kmtray's own folder. Downloads never
// go into the temporary folder itself, where other programs pick names too.
extern const char kDownloadSubfolder[];
std::string ChooseDownloadFolder(const std::string& temporary, const std::string& dataFolder,
                                 const std::string& kmtrayFolder,
                                 const std::function<bool(const std::string&)>& isDirectory,
                                 const std::function<bool(const std::string&)>& makeFolder);

// The message an interactive check shows for an engine result: none (0) on
// success, 32896 when the server could not be reached or answered badly (6,
// 7), 32913 when the update information did not verify (8), 32914 when it is
// older than, or conflicts with, what was accepted before (9), 32915 in a
// development build, which has no key to verify with (13), 32917 when it
// has expired (14; its "%s" takes the date), 32913 when it was published for
// another feed (15), otherwise 32867.
unsigned CheckFailureMessage(unsigned long result);

// The command line that opens address with the program registered as the
// "open" command of .htm files: its "%1" replaced by the address when it has
// one (so the browser never gets a literal "%1"), otherwise the address
// appended after a space, in quotes.
std::string BrowserCommandLine(const std::string& registered, const std::string& address);

// A description as the wizard shows it: at most 2047 characters.
std::string ClipDescription(std::string text);

}  // namespace updates
