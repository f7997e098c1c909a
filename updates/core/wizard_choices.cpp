/*
 * Makes the update wizard's decisions that need no window: durations spelled through message
 * patterns, byte totals, progress and estimates, where a new row goes, and which numbered text a
 * row or an outcome shows for a download status. Each function maps its arguments alone; texts
 * come back as message numbers or are built through the MessageText callback.
 */
#include "updates/core/wizard_choices.h"

#include "common/insert_text.h"

namespace updates {

namespace {

// "%1 %2" (IDS_DURATION_AMOUNT) and "%1, %2" (IDS_DURATION_PAIR) in English:
// a language orders and joins them its own way.
const unsigned kAmountPattern = 32990, kPairPattern = 32991;

std::string Amount(unsigned long n, unsigned one, unsigned many, const MessageText& text) {
    // Only exactly 1 takes the singular; 0 takes the plural text.
    return km::FillInserts(text(kAmountPattern), {std::to_string(n), text(n == 1 ? one : many)});
}

}  // namespace

std::string FormatDuration(unsigned long s, const MessageText& text) {
    const unsigned kMinute = 32907, kMinutes = 32899, kHour = 32908, kHours = 32909, kSecond = 32911,
                   kSeconds = 32910;
    const auto pair = [&text](const std::string& first, const std::string& second) {
        return km::FillInserts(text(kPairPattern), {first, second});
    };
    // The tests are strict: 3600 gives "60 minutes, 0 seconds" and 60 gives "60 seconds". 7500
    // gives 2 hours and (7500 % 3600) / 60 = 5 minutes, with the leftover seconds dropped.
    if (s > 3600)
        return pair(Amount(s / 3600, kHour, kHours, text), Amount((s % 3600) / 60, kMinute, kMinutes, text));
    if (s > 60) return pair(Amount(s / 60, kMinute, kMinutes, text), Amount(s % 60, kSecond, kSeconds, text));
    return Amount(s, kSecond, kSeconds, text);
}

unsigned long long TickedTotal(const std::vector<UpdateItem>& items, const std::vector<bool>& ticked) {
    unsigned long long sum = 0;
    // Stops at the shorter of the two vectors; sizes equal to kUnknownSize add nothing.
    for (size_t i = 0; i < items.size() && i < ticked.size(); ++i)
        if (ticked[i] && items[i].size != kUnknownSize) sum += items[i].size;
    return sum;
}

size_t InsertPosition(const std::vector<UpdateItem>& items, const UpdateItem& item) {
    if (item.iconGroup != 0) return items.size();
    // A group-0 item goes right after the leading run of group-0 items, which keeps their arrival
    // order; any other group goes to the end.
    size_t i = 0;
    while (i < items.size() && items[i].iconGroup == 0) ++i;
    return i;
}

int ProgressPercent(unsigned long long done, unsigned long long grandTotal) {
    if (grandTotal == 0 || done >= grandTotal) return 100;
    // For example, 512 of 2048 gives 25, rounded down.
    return static_cast<int>(done * 100 / grandTotal);
}

unsigned long SecondsLeft(unsigned long long done, unsigned long long grandTotal, unsigned long rate) {
    if (rate == 0 || rate == kUnknownRate || done >= grandTotal) return 0;
    // For example, 4096 of 10240 at 3072 bytes per second gives 6144 / 3072 = 2 seconds, rounded
    // down.
    return static_cast<unsigned long>((grandTotal - done) / rate);
}

unsigned RowTextForState(unsigned long state) {
    switch (state) {
        case 0: return 32870;
        case 1: return 32871;
        case 2: return 32875;
        case 8: return 32872;
        case 24: return 32873;
    }
    return 0;
}

unsigned RowTextAfterInstall(unsigned long status) {
    switch (status) {
        case 136: return 32874;
        case 392: return 32904;
        case 72: return 32876;
    }
    // Any status not listed gets this general text.
    return 32878;
}

bool RestartNeededAfterInstall(unsigned long status, bool ownProduct) {
    // Status 136 needs a restart only for Keepmark itself; 392 needs one for any product.
    return status == 392 || (ownProduct && status == 136);
}

unsigned OutcomeText(bool hasDownload, unsigned long status, bool restartNeeded) {
    if (!hasDownload) return 32883;
    switch (status) {
        case 2: return 32880;
        case 4: return 32883;
        case 40: return 32881;
        case 72: return 32884;
        case 136: return restartNeeded ? 32885 : 32882;
        // An installer that asked for a restart has its own text too.
        case 392: return 32885;
    }
    // Downloaded but never installed (the batch was stopped first).
    return 32884;
}

}  // namespace updates
