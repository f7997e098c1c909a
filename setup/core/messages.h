// setup's texts: 25 messages in 15 languages, each stored in its language's
// code page (the table is made at build time from messages/messages.txt),
// the choice of a language for a user's LANGID, and the placeholders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr unsigned kSetupMessageCount = 25;

// Message numbers, as the callers name them.
enum SetupMessageNumber : unsigned {
    kMsgTitle = 0, kMsgWaiting = 1, kMsgInternalErrorCaption = 2, kMsgInternalErrorText = 3,
    kMsgErrorCaption = 4, kMsgPlatformRefused = 5, kMsgWarningCaption = 6, kMsgNoUpgradableVersion = 7,
    kMsgApplicationRunning = 8, kMsgOfferUninstall = 9, kMsgPreviousInstallation = 10,
    kMsgIncompatibleStop = 11, kMsgNtServerRefused = 12, kMsgInstallerTooOld = 13, kMsgRestartPrompt = 14,
    kMsgInsertUpgradeDisk = 15, kMsgInsertFirstDisk = 16, kMsgInsertDiskNumber = 17,
    kMsgButtonOk = 18, kMsgButtonCancel = 19, kMsgButtonYes = 20, kMsgButtonNo = 21, kMsgButtonAbort = 22,
    kMsgButtonRetry = 23, kMsgButtonIgnore = 24
};

struct SetupLanguage {
    std::uint16_t langId;
    std::uint16_t codePage;     // 0: never chosen
    const char* const* texts;   // kSetupMessageCount texts in codePage
};
extern const SetupLanguage kSetupLanguages[];
extern const std::size_t kSetupLanguageCount;

// The language for a user's LANGID: the same LANGID, else the first of the
// same primary language (low 10 bits), else English (0x0409); null when none
// can be chosen.
const SetupLanguage* ChooseSetupLanguage(std::uint16_t langId);

// The text of a message in the language chosen for langId; false when there
// is no such language or message (there is no fall-back for one message).
bool FindSetupMessage(std::uint16_t langId, unsigned number, std::string& text);

// Each pair is "KEY,VALUE" (the key split off with ExtractToken, strict,
// ","). Every occurrence of every key is replaced in one pass from left to
// right; where keys overlap the longest wins, so "_PRODUCT_NAME_" never eats
// into "_OLD_PRODUCT_NAME_" whatever the order of the pairs, and no value is
// searched again for keys (a product named "_NUMBER_" stays so named).
void ReplacePlaceholders(const std::vector<std::string>& pairs, std::string& text);
