// Files and folders of a setup run: the temporary copy of the source, the
// copying and deleting of folder trees, and files scheduled for deletion at
// the next start of Windows. Paths are narrow and at most MAX_PATH - 1
// characters: an entry whose full path would not fit is never written past
// the limit (CopyTree fails, DeleteTree logs and goes on).
#pragma once
#include <string>

// Makes "<temp>ODSKxxxx\" (four random hexadecimal digits, 99 tries).
bool CreateSetupTempDir(std::string& folder);

// Copies every entry of source into destination (both ending in "\"),
// folders recursively; folders whose name starts with "." are skipped, an
// existing file is not overwritten. Fails as soon as one entry fails.
bool CopyTree(const std::string& source, const std::string& destination);

// Deletes everything below folder (ending in "\"), clearing read-only,
// hidden and system first; what cannot be deleted is logged and scheduled
// for deletion. The folder itself stays. Never fails its caller.
void DeleteTree(const std::string& folder);

// Schedules path for deletion at the next start: MoveFileEx on Windows NT;
// on Windows 9x, whose MoveFileEx cannot do it, a line "NUL=<short path>" in
// the [Rename] section of WININIT.INI in the Windows folder. Logs and never
// fails its caller.
void LogForDeletion(const std::string& path);
