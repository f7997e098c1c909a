/*
 * Maps the record of cleared archive bits to the attributes a file shows, and moves that record to
 * and from text. RecordAttributes changes the cleared map and bumps generation on each change.
 * Serialize and Parse carry the map to and from the state file's line format, and Parse refuses
 * partial or foreign text.
 */
#include "bench/archive_emu/core/archive_state.h"

#include <cstdio>
#include <cstdlib>

namespace archemu {

namespace {
const char kHeader[] = "keepmark-archive-state 1";
}

std::uint32_t ShownAttributes(const ArchiveState& state, const std::string& key, std::uint32_t attributes,
                              std::uint64_t lastWrite) {
    if (attributes & kDirectory) return attributes;
    const auto found = state.cleared.find(key);
    // The bit stays hidden only while the file's last-write time is not past the stored time. If
    // the bit was cleared at 500, a file still at 500 shows no archive bit, and one written at 501
    // shows it again.
    if (found == state.cleared.end() || lastWrite > found->second) return attributes;
    attributes &= ~kArchive;
    // NTFS shows a file without any attribute as "normal".
    return attributes ? attributes : kNormal;
}

bool RecordAttributes(ArchiveState& state, const std::string& key, std::uint32_t newAttributes,
                      std::uint64_t lastWrite) {
    if (newAttributes & kArchive) {
        if (!state.cleared.erase(key)) return false;
    } else {
        // operator[] inserts 0 for a new key, so a new record counts as a change even when
        // lastWrite is 0. An existing record at the same nonzero time is no change and bumps no
        // generation.
        auto& time = state.cleared[key];
        if (time == lastWrite && time != 0) return false;
        time = lastWrite;
    }
    ++state.generation;
    return true;
}

std::string Serialize(const ArchiveState& state) {
    std::string text = kHeader;
    text += '\n';
    text += std::to_string(state.generation) + '\n';
    char time[24];
    for (const auto& entry : state.cleared) {
        std::snprintf(time, sizeof time, "%016llx", static_cast<unsigned long long>(entry.second));
        text += "C ";
        text += time;
        text += ' ';
        text += entry.first;
        text += '\n';
    }
    return text;
}

bool Parse(const std::string& text, ArchiveState* out, std::string* error) {
    ArchiveState state;
    if (text.empty()) {
        *out = state;
        return true;
    }
    size_t pos = 0;
    int line = 0;
    auto fail = [&](const char* why) {
        *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without its newline means the file was cut off, so the whole text is refused
        // rather than read in part.
        if (end == std::string::npos) return ++line, fail("no end of line (a torn write?)");
        std::string row = text.substr(pos, end - pos);
        if (!row.empty() && row.back() == '\r') row.pop_back();
        pos = end + 1;
        ++line;
        if (line == 1) {
            if (row != kHeader) return fail("not an archive state file");
        } else if (line == 2) {
            char* stop = nullptr;
            state.generation = std::strtoull(row.c_str(), &stop, 10);
            if (row.empty() || *stop) return fail("no generation");
        } else {
            if (row.size() < 21 || row.compare(0, 2, "C ") != 0 || row[18] != ' ') return fail("not a record");
            char* stop = nullptr;
            const std::string hex = row.substr(2, 16);
            const std::uint64_t time = std::strtoull(hex.c_str(), &stop, 16);
            if (*stop) return fail("bad time");
            // The columns are fixed: "C ", 16 hex digits, a space at index 18, then the key from
            // index 19. A repeated key keeps the later line's time.
            state.cleared[row.substr(19)] = time;
        }
    }
    // A header alone is refused too. On every failure, out stays untouched.
    if (line < 2) return fail("no generation");
    *out = std::move(state);
    return true;
}

}  // namespace archemu
