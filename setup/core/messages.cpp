/*
 * Picks a message table for a LANGID in up to three passes over kSetupLanguages and substitutes
 * placeholders in a text. Each pass returns the first usable entry, so the table's order decides
 * among several matches.
 */
#include "setup/core/messages.h"

#include "setup/core/value_syntax.h"

namespace {

constexpr std::uint16_t kEnglish = 0x0409;
constexpr std::uint16_t kPrimaryMask = 0x3FF;

// Entries with code page 0 are never returned.
const SetupLanguage* FirstWhere(bool (*match)(std::uint16_t, std::uint16_t), std::uint16_t langId) {
    for (std::size_t i = 0; i < kSetupLanguageCount; ++i)
        if (kSetupLanguages[i].codePage != 0 && match(kSetupLanguages[i].langId, langId)) return &kSetupLanguages[i];
    return nullptr;
}

}  // namespace

const SetupLanguage* ChooseSetupLanguage(std::uint16_t langId) {
    if (const SetupLanguage* exact = FirstWhere([](std::uint16_t a, std::uint16_t b) { return a == b; }, langId))
        return exact;
    // For example, 0x0809 matches a 0x0409 entry, since both have 0x09 in the low 10 bits.
    if (const SetupLanguage* primary = FirstWhere(
            [](std::uint16_t a, std::uint16_t b) { return (a & kPrimaryMask) == (b & kPrimaryMask); }, langId))
        return primary;
    // This last pass ignores langId and looks only for English.
    return FirstWhere([](std::uint16_t a, std::uint16_t) { return a == kEnglish; }, langId);
}

bool FindSetupMessage(std::uint16_t langId, unsigned number, std::string& text) {
    const SetupLanguage* language = ChooseSetupLanguage(langId);
    if (!language || number >= kSetupMessageCount) return false;
    text = language->texts[number];
    return true;
}

void ReplacePlaceholders(const std::vector<std::string>& pairs, std::string& text) {
    struct Replacement {
        std::string key;
        std::string value;
    };
    std::vector<Replacement> replacements;
    for (const std::string& pair : pairs) {
        std::string_view rest = pair;
        Replacement r;
        // A pair whose key cannot be split off, or whose key is empty, is dropped; everything
        // after the comma is the value as written.
        if (!ExtractToken(rest, r.key, ',', true) || r.key.empty()) continue;
        r.value = std::string(rest);
        replacements.push_back(std::move(r));
    }
    if (replacements.empty()) return;

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Replacement* best = nullptr;
        // At each position every key is tried and the longest match wins; between keys of equal
        // length, the earlier pair wins.
        for (const Replacement& r : replacements)
            if ((!best || r.key.size() > best->key.size()) && text.compare(i, r.key.size(), r.key) == 0) best = &r;
        if (best) {
            out += best->value;
            i += best->key.size();
        } else {
            // The output is built apart from the input, so inserted values are never scanned for
            // keys.
            out += text[i++];
        }
    }
    text = std::move(out);
}
