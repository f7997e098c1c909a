// The tray dialog with its engine side and its banner and graph controls:
// the status window kmtray shows. The engine (IMonitorEngine) gets the
// first look at the window's messages, commands and button clicks; the
// controls replace their placeholders when the monitor first starts.
#pragma once
#include <memory>

#include "tray/hosted_controls.h"
#include "tray/services.h"
#include "tray/tray_dlg.h"

namespace kmtray {

class CMonitorDlg : public CTrayDlg, public IMonitorView {
public:
    CMonitorDlg(const ITrayApp& app, CBannerCfg& banners, const Params& params);
    ~CMonitorDlg() override;

    // IMonitorView
    const ITrayApp& app() const override { return app_; }
    HWND window() const override { return hwnd(); }
    bool trayIconHidden() const override { return params_.hideTrayIcon; }
    void setTrayIcon(int iconId) override { CTrayDlg::setTrayIcon(iconId); }
    void setTrayTip(const std::string& tip) override;
    bool readyForAnimation() const override;
    void setScanCaption(const std::string& caption) override;
    // In monitor_view.cpp: the drive list, the details and the scan animation.
    bool visible() const override;
    void open() override;
    int showMessage(const std::string& text, UINT flags) override;
    bool scanAnimationShown() const override;
    void playScanAnimation() override;
    void stopScanAnimation() override;
    void setDriveColumns(const std::vector<std::string>& headings) override;
    void clearDriveRows() override;
    void addDriveRow(const std::vector<std::string>& cells, int record) override;
    void selectFirstDriveRow() override;
    int driveRowRecord(int row) const override;
    int selectedDriveRow() const override;
    void showDriveDetails(const DriveDetails* details) override;

    kmtray::CGraph& graph() { return graph_; }
    kmtray::CGifreel& banner() { return banner_; }
    int bannersAdded() const { return bannersAdded_; }

protected:
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onNotify(NMHDR* header, LRESULT* result) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    void setUpControls() override;
    void setUpColours() override;

private:
    void fillBanners();
    void setUpControlColours();

    kmtray::CGifreel banner_;
    kmtray::CGraph graph_;
    bool controlsCreated_ = false;
    int bannersAdded_ = 0;
};

}  // namespace kmtray
