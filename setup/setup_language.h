// The message table as the program sees it: the language chosen for the
// user's default locale, and its texts shown in the right code page.
#pragma once
#include <windows.h>

#include <string>

// The text of a message in the language of the user's default locale.
bool LoadSetupMessage(unsigned number, std::string& text);
// The same text, empty when there is none.
std::string SetupMessage(unsigned number);

// The LANGID of that language (0 when none can be chosen): setup passes it
// to the package as SETUPLANGID, so that the program installs in the same
// language as setup speaks.
unsigned SetupLanguageId();

// A message text (or one made from it) as UTF-16 for a window: converted
// with the chosen language's code page, or the system's when that code page
// is not installed.
std::wstring SetupTextForWindow(const std::string& text);
