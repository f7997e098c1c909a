// The archive attribute as NTFS keeps it, for a file system that cannot
// store it (Wine reports it set on every file): which files had it cleared,
// and at which last-write time. Portable; the Windows side supplies keys
// (full paths, upper-cased, UTF-8) and times (FILETIME as 64 bits).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

namespace archemu {

constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kNormal = 0x80;

struct ArchiveState {
    // key -> the file's last-write time when its archive bit was cleared
    std::unordered_map<std::string, std::uint64_t> cleared;
    std::uint64_t generation = 0;  // counts the changes, for a reader to see one
};

// The attributes a file shows: without the archive bit while it has not
// been written since the bit was cleared. Directories are shown as they are.
std::uint32_t ShownAttributes(const ArchiveState& state, const std::string& key, std::uint32_t attributes,
                              std::uint64_t lastWrite);

// A SetFileAttributes on a file: without the archive bit it is remembered
// as cleared at the file's present last-write time, with it the record goes
// (the file then reads as the file system shows it: archive). Returns
// whether the state changed.
bool RecordAttributes(ArchiveState& state, const std::string& key, std::uint32_t newAttributes,
                      std::uint64_t lastWrite);

// The state file: a header line, the generation, then "C <hex time> <key>"
// a file.
std::string Serialize(const ArchiveState& state);
// False with a reason for text that is not such a file; an empty text is an
// empty state.
bool Parse(const std::string& text, ArchiveState* out, std::string* error);

}  // namespace archemu
