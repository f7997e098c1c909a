// A message text with its inserts filled in: the one way every window and
// report of the product fills the resource module's patterns. Plain C++.
#pragma once
#include <initializer_list>
#include <string>

namespace km {

// pattern with "%1" to "%9" replaced by the inserts by number (a
// translation may move them), and printf forms "%s", "%d", "%c" by the
// inserts in order (the caller gives numbers as text); "%%" is one "%".
// An insert the caller did not give is empty; any other "%" stays as it is.
// Nothing is read past the inserts and no buffer limits the result,
// whatever a translated pattern holds.
std::string FillInserts(const std::string& pattern, std::initializer_list<std::string> inserts);

}  // namespace km
