/*
 * Folds case and finds the last character one whole character at a time with charLength, so
 * neither step ever lands on the second byte of a double-byte character.
 */
#include "raredaro/core/char_set.h"

namespace raredaro {

void CharSet::toUpper(std::string* text) const {
    if (upper) {
        upper(text);
        return;
    }
    for (std::size_t i = 0; i < text->size();) {
        const std::size_t n = charLength(*text, i);
        char& c = (*text)[i];
        if (n == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        i += n;
    }
}

std::size_t CharSet::lastCharStart(const std::string& text) const {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i)) last = i;
    return last;
}

void CharSet::dropTrailingBackslash(std::string* text) const {
    const std::size_t last = lastCharStart(*text);
    // last + 1 == size holds only when the final character is one byte long, so a '\\' that is a
    // second byte stays.
    if (last != std::string::npos && last + 1 == text->size() && (*text)[last] == '\\') text->pop_back();
}

}  // namespace raredaro
