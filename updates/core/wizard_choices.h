// What the update wizard decides without a window: the duration text, the
// totals and the estimate, the order of the rows, the texts of a row by its
// download's state. Plain C++.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "updates/update_item.h"

namespace updates {

// Message text of a numbered message (the resource module's string).
using MessageText = std::function<std::string(unsigned id)>;

constexpr unsigned long kUnknownSize = 0xFFFFFFFFul;  // PWLDownload::UnknownDownloadSize
constexpr unsigned long kUnknownRate = 0xFFFFFFFFul;  // PWLDownload::UnknownTransferRate
constexpr unsigned long kModemBytesPerSecond = 3072;

// "2 hours, 5 minutes", "16 minutes, 40 seconds", "1 second" (whole seconds),
// each amount and the pair as the module's patterns put them.
std::string FormatDuration(unsigned long seconds, const MessageText& text);

// Sum of the sizes of the ticked items, leaving out unknown sizes.
unsigned long long TickedTotal(const std::vector<UpdateItem>& items, const std::vector<bool>& ticked);

// Where a new item goes so that this product's items (icon group 0) come first.
size_t InsertPosition(const std::vector<UpdateItem>& items, const UpdateItem& item);

// The bar's position of a batch: 100 when the grand total is 0, at most 100.
int ProgressPercent(unsigned long long done, unsigned long long grandTotal);
// Seconds left of a batch at a rate in bytes per second (the rate known and above 0).
unsigned long SecondsLeft(unsigned long long done, unsigned long long grandTotal, unsigned long rate);

// A row's text for a download state reported while downloading (0 when none).
unsigned RowTextForState(unsigned long state);
// A row's text after its installer ran, by the download's status.
unsigned RowTextAfterInstall(unsigned long status);
// Whether the user must restart after an installer ended with status: when
// it asked for a restart (392), and when it installed Keepmark itself (136),
// since the kmtray still running is the old one (its files were replaced
// under it, or are replaced at the restart).
bool RestartNeededAfterInstall(unsigned long status, bool ownProduct);
// The outcome shown for a selected row at the end; hasDownload false: none.
unsigned OutcomeText(bool hasDownload, unsigned long status, bool restartNeeded);

}  // namespace updates
