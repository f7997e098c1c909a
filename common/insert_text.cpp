/*
 * Copies a pattern character by character and replaces inserts. Numbered ones index the list
 * directly; printf ones take the next entry in order, counted apart from the numbered ones.
 */
#include "common/insert_text.h"

namespace km {

std::string FillInserts(const std::string& pattern, std::initializer_list<std::string> inserts) {
    const auto insert = [&inserts](std::size_t index) {
        return index < inserts.size() ? *(inserts.begin() + index) : std::string();
    };
    std::string out;
    out.reserve(pattern.size());
    std::size_t nextInOrder = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // A '%' at the very end, or before any other character, is copied as it is: "%0x" stays
        // "%0x".
        if (c != '%' || next == '\0') {
            out += c;
        } else if (next >= '1' && next <= '9') {
            out += insert(static_cast<std::size_t>(next - '1'));
            ++i;
        } else if (next == 's' || next == 'd' || next == 'c') {
            out += insert(nextInOrder++);
            ++i;
        } else if (next == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace km
