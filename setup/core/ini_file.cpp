/*
 * Reads an INI file into sections of lines and writes it back. Load sorts each line into a section
 * header, a free line (comment, blank, or text without a usable '=') or a key line, and appends it
 * to the current section. Loading starts with a section named kUnnamedSection for the lines before
 * any header. Save rebuilds every line from the stored key and value and encodes the whole file
 * before it opens the file. Sections are held through unique_ptr, so IniSection pointers handed
 * out stay valid while the vector grows, until RemoveAll, a reload or a failed load empties it.
 */
#include "setup/core/ini_file.h"

#include <algorithm>
#include <unordered_map>

#include "setup/core/tchar_stream.h"

namespace {

// The read buffer's starting capacity; a longer line makes Load grow the buffer to fit that line
// and read it again.
constexpr std::size_t kFirstBufferSize = 1024;
constexpr char kBlanks[] = " \t\r\n\v\f";

const char kNoFileName[] = "The filename member of CIniFile has not been initialized.";

COvIniFileException FormatError(const char* message) {
    return COvIniFileException(COvIniFileException::kCategoryFormat, winerror::kInvalidData, message);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    // An empty or all-blank text gives an empty view instead of a substr built from npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

IniSection::IniSection(std::string_view name) : name_(TrimBlanks(name)) {}

void IniSection::SetName(std::string_view name) { name_ = std::string(TrimBlanks(name)); }

// The search is linear and returns the first match, so with duplicate keys GetValue and RemoveKey
// both act on the earliest one; free lines never match because their key is empty.
std::vector<IniLine>::const_iterator IniSection::FindKey(std::string_view key) const {
    const std::string_view wanted = TrimBlanks(key);
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->IsKeyLine() && TrimBlanks(it->GetKey()) == wanted) return it;
    return lines_.end();
}

bool IniSection::GetValue(std::string_view key, std::string& value) const {
    const auto it = FindKey(key);
    if (it == lines_.end()) return false;
    value = it->GetValue();
    return true;
}

void IniSection::AddKeyValue(std::string_view key, std::string_view value) {
    lines_.emplace_back(std::string(key), std::string(value));
}

void IniSection::AddLine(std::string_view text) { lines_.emplace_back(std::string(), std::string(text)); }

bool IniSection::GetLineValue(long n, std::string& text) const {
    if (n < 0 || lines_.empty()) return false;
    // Both 0 and 1 map to the first line; for example, n = 3 reads lines_[2].
    const std::size_t index = n == 0 ? 0 : static_cast<std::size_t>(n) - 1;
    if (index >= lines_.size()) return false;
    text = lines_[index].GetValue();
    return true;
}

bool IniSection::RemoveKey(std::string_view key) {
    const auto it = FindKey(key);
    if (it == lines_.end()) return false;
    lines_.erase(it);
    return true;
}

bool IniSection::RemoveLineAt(long i) {
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size()) return false;
    lines_.erase(lines_.begin() + i);
    return true;
}

// Section names were trimmed when each section was built, so only the argument needs trimming;
// among equal names the first one wins.
bool CIniFile::GetSection(std::string_view name, IniSection** section) const {
    const std::string_view wanted = TrimBlanks(name);
    for (const auto& s : sections_)
        if (s->GetName() == wanted) {
            *section = s.get();
            return true;
        }
    return false;
}

bool CIniFile::GetSectionAt(long n, IniSection** section) const {
    if (n < 0 || sections_.empty()) return false;
    const std::size_t index = n == 0 ? 0 : static_cast<std::size_t>(n) - 1;
    if (index >= sections_.size()) return false;
    *section = sections_[index].get();
    return true;
}

IniSection* CIniFile::AddSection(std::string_view name) {
    // Names are not merged here: a section is appended even when one of that name already exists.
    sections_.push_back(std::make_unique<IniSection>(name));
    return sections_.back().get();
}

void CIniFile::SetFileName(const std::string& path) {
    fileName_ = path;
    try {
        Load();
    } catch (...) {
        // On a COvIniFileException, Load has already emptied the sections; clearing the path as
        // well makes a later Save fail with the missing-filename error instead of writing to the
        // path that failed.
        fileName_.clear();
        throw;
    }
}

void CIniFile::Load() {
    // State is reset first so that a reload never mixes with the previous contents.
    sections_.clear();
    unicode_ = false;
    marker_ = 0;

    CTCharStream stream;
    std::string currentName;
    std::string text;
    long count = 0;
    try {
        if (fileName_.empty())
            throw COvIniFileException(COvIniFileException::kCategoryState, winerror::kInvalidName, kNoFileName);
        if (!stream.OpenStream(fileName_, CTCharStream::kModeRead))
            throw COvIniFileException(COvIniFileException::kCategoryFormat, stream.LastError(),
                                      "Call to CTCharStream::OpenStream( " + fileName_ + " ) failed.");
        unicode_ = stream.GetForm() == CTCharStream::kFormUnicode;

        // Lines after a repeated header join the first section of that name.
        std::unordered_map<std::string, IniSection*> byName;
        IniSection* current = AddSection(kUnnamedSection);
        byName.emplace(current->GetName(), current);
        currentName = current->GetName();

        std::vector<char> buffer(kFirstBufferSize);
        for (;;) {
            text.clear();
            long size = static_cast<long>(buffer.size());
            // size goes in as the buffer's capacity and comes back as the line's length; marker_
            // is handed to every call.
            if (!stream.ReadLine(buffer.data(), size, marker_)) {
                if (stream.LastError() == 0 && size == -1) break;  // end of file
                // With no error, a size at or above capacity means the line did not fit, so the
                // buffer grows to size + 1 and the loop runs again; for example, a 1500-character
                // line grows the buffer from 1024 to 1501.
                if (stream.LastError() == 0 && size >= static_cast<long>(buffer.size())) {
                    buffer.resize(static_cast<std::size_t>(size) + 1);  // a long line: read it again
                    continue;
                }
                throw COvIniFileException(COvIniFileException::kCategoryFormat, stream.LastError(),
                                          "Failed to read line from file:" + fileName_);
            }
            text.assign(buffer.data(), static_cast<std::size_t>(size));

            const std::string_view line = text;
            // lead skips the leading blanks only to classify the line; the stored text keeps them.
            const std::string_view lead = line.substr(std::min(line.size(), line.find_first_not_of(kBlanks)));
            if (!lead.empty() && lead.front() == '[') {
                const auto close = lead.find(']');
                // close == 1 is the text "[]".
                if (close == std::string_view::npos || close == 1) throw FormatError("Improperly formed section name.");
                const std::string_view name = TrimBlanks(lead.substr(1, close - 1));
                // A blank name would be written as "[]", which no load accepts.
                if (name.empty()) throw FormatError("Improperly formed section name.");
                if (name.find_first_of("=[];\t") != std::string_view::npos)
                    throw FormatError("Illegal character(s) in section name.");
                IniSection* added = AddSection(name);
                // emplace keeps the first section of a repeated name as current, but the new
                // section stays in sections_ with no lines, so it is counted and Save writes its
                // header.
                current = byName.emplace(added->GetName(), added).first->second;
                currentName = added->GetName();
            } else if (!lead.empty() && lead.front() == ';') {
                current->AddLine(line);
            } else {
                const auto equals = line.find('=');
                // An '=' at position 0, or a '"' before the first '=', makes a free line; for
                // example, msg "a=b" stays whole. When there is no quote, find returns npos, which
                // is never below equals.
                if (equals == std::string_view::npos || equals == 0 || line.find('"') < equals) {
                    current->AddLine(line);
                } else {
                    // Key and value are kept untrimmed; for example, "  Name = x" gives key "
                    // Name " and value " x", so Save rebuilds the same text.
                    const std::string_view key = line.substr(0, equals);
                    if (TrimBlanks(key).find_first_of("[];\t") != std::string_view::npos)
                        throw FormatError("Illegal character(s) in key name.");
                    current->AddKeyValue(key, line.substr(equals + 1));
                }
            }
            // count grows only after a line is handled, so on failure it is the number of lines
            // handled before the failing one.
            ++count;
        }
        stream.Close();
    } catch (COvIniFileException& e) {
        // text is cleared at the top of each pass, so a read failure carries an empty line while a
        // format failure carries the offending one.
        e.SetContext(fileName_, currentName, text, count);
        stream.Close();
        // Nothing of a failed load stays: the sections, the encoding flag and the marker return to
        // their starting values.
        sections_.clear();
        unicode_ = false;
        marker_ = 0;
        throw;
    }
}

void CIniFile::Save() {
    CTCharStream stream;
    std::string currentName;
    std::string text;
    long count = 0;
    const auto writeFailure = [this](std::uint32_t error) {
        return COvIniFileException(COvIniFileException::kCategoryState, error,
                                   "Failed to write line to file:" + fileName_);
    };
    try {
        if (fileName_.empty())
            throw COvIniFileException(COvIniFileException::kCategoryFormat, winerror::kInvalidName, kNoFileName);
        // The whole file is encoded before it is opened: opening truncates it,
        // and a line that cannot be encoded must not cost the sections on disk.
        const int form = unicode_ ? CTCharStream::kFormUnicode : CTCharStream::kFormAnsi;
        std::string bytes;
        const auto encode = [&](std::string line) {
            text = std::move(line);
            if (!CTCharStream::EncodeLine(form, text, bytes)) throw writeFailure(winerror::kInvalidData);
            // The count grows only after a successful encode, so a failure reports how many lines
            // were encoded before it.
            ++count;
        };
        for (const auto& section : sections_) {
            currentName = section->GetName();
            // The unnamed section's lines are written with no header, so they come before the
            // first header in the file.
            if (currentName != kUnnamedSection) encode("[" + currentName + "]");
            // Lines are written whole: cutting one would lose what it held.
            for (const auto& line : section->GetLines())
                encode(line.IsKeyLine() ? line.GetKey() + "=" + line.GetValue() : line.GetValue());
        }
        // These are cleared so that an open, write or close failure reports no section or line,
        // only the count of lines encoded.
        text.clear();
        currentName.clear();

        if (!stream.OpenStream(fileName_, unicode_ ? CTCharStream::kModeWriteUnicode : CTCharStream::kModeWriteAnsi))
            throw COvIniFileException(COvIniFileException::kCategoryState, stream.LastError(),
                                      "Failed to open the output stream");
        if (!stream.WriteEncoded(bytes)) throw writeFailure(stream.LastError());
        if (!stream.Close()) throw writeFailure(stream.LastError());
    } catch (COvIniFileException& e) {
        e.SetContext(fileName_, currentName, text, count);
        // The stream is closed on failure too before the exception passes on.
        stream.Close();
        throw;
    }
}
