// One row of the update wizard: a distribution the server offers, or a
// download still waiting to be installed. Both wizard pages share the run's
// vector of items.
#pragma once
#include <string>

class PWLDownload;

struct UpdateItem {
    std::string distributionName;  // key for GetDistribution and CreateDownload
    std::string productName;       // the installed version's display name
    unsigned long size = 0;        // may be PWLDownload::UnknownDownloadSize
    std::string description;
    int iconGroup = 0;             // 0 to 4, from the product table
    bool restartNeeded = false;
    PWLDownload* download = nullptr;  // the engine's, or none
    bool excluded = false;            // unticked on the first page
    bool ownProduct = false;          // Keepmark itself, whose kmtray runs the wizard
};
