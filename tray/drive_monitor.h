// The engine behind the status window: kmtray's trigger, its events and
// the drive records they fill, the drive list and details, the threshold
// prompt, the drive reports, and the backup agent.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <set>
#include <string>
#include <vector>

#include "raredaro.h"  // made by widl
#include "agent.h"
#include "tray/core/drive_status.h"
#include "tray/drive_report_file.h"
#include "tray/services.h"
#include "win32/com_ptr.h"

namespace kmtray {

class CTriggerEventSink;

class CDriveMonitor : public IMonitorEngine {
public:
    explicit CDriveMonitor(ReportFolders reports = DefaultReportFolders());
    ~CDriveMonitor() override;

    bool connect(HWND dialog) override;
    void disconnect() override;
    void rescanAll(bool force) override;
    void poll() override;
    bool thresholdExceeded() const override { return overThreshold_; }
    void clearReportFlag() override;
    std::string agentName() const override;
    void attachView(IMonitorView* view) override { view_ = view; }
    bool handleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    bool handleCommand(WORD id, WORD code) override;
    // The options dialog: it edits the engine's settings through the volume
    // interface; on OK the list follows the new thresholds and a rescan
    // refreshes them, without prompting for what the user just chose.
    IOKMStorageVolume* storageVolume() override { return volume_.get(); }
    void optionsOpening() override;
    void optionsChanged() override;

    // Starts a census of every fixed drive; false when a start failed.
    bool startScan(bool force, bool refreshThreshold);
    // The list's columns by the thresholds now set.
    void setUpColumns();
    void refreshDriveList();
    void showDriveDetails(const DriveInfo* drive);
    Thresholds thresholds() const;

    // The drive letters a scan may start ("ABC..Z" by default; every fixed one among them is scanned).
    void setDriveLetters(std::string letters) { letters_ = std::move(letters); }

    const std::vector<DriveInfo>& drives() const { return drives_; }
    bool scanning() const { return scanning_; }
    bool agentActive() const;
    bool agentHasApplication() const;
    IOKMStorageVolume* volume() const { return volume_.get(); }
    CTriggerEventSink* sink() const { return sink_; }

private:
    void onDriveDone(const char* handle);
    void onProgress(WPARAM value, const char* handle);
    void onAdvice(long flags);
    void onScanButton();
    void onReportButton();
    void startBackup();
    void endScan();
    void dropVanishedDrives();
    void writeReport(const DriveInfo& drive);
    bool createAgent(win::ComPtr<IKMAgent>* agent) const;
    std::string text(UINT id) const;
    SizeUnits sizeUnits() const;

    ReportFolders reports_;
    std::string letters_ = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    IMonitorView* view_ = nullptr;
    HWND dialog_ = nullptr;
    win::ComPtr<IOKMTrigger> trigger_;
    win::ComPtr<IOKMStorageVolume> volume_;
    CTriggerEventSink* sink_ = nullptr;  // one reference, for the monitor's life
    win::ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    win::ComPtr<IKMAgent> agent_;

    std::vector<DriveInfo> drives_;
    std::set<std::string> censusComplete_;  // handles whose walk reached its end in this pass
    bool scanning_ = false;
    bool stopping_ = false;
    char lastLetter_ = 0;
    bool overThreshold_ = false;
    bool suppressPrompt_ = false;
    bool agentWasActive_ = false;
    ReportCopies copies_;
};

// A message text with %1, %2, %3 inserts (FormatMessage style).
std::string FormatInserts(const std::string& text, const std::string& a, const std::string& b = std::string(),
                          const std::string& c = std::string());

}  // namespace kmtray
