/*
 * Runs the status window's side of the scanning engine. connect() creates the trigger and its
 * volume interface, hooks an event sink to the trigger's connection point and makes the backup
 * agent; disconnect() cancels any scan and releases all of it. The sink's posted messages reach
 * handleMessage, which routes progress, per-drive completion and threshold advice to onProgress,
 * onDriveDone and onAdvice. onDriveDone turns each drive's figures into a DriveInfo record in
 * drives_, writes that drive's report once its walk has reached its end, and finishes the scan
 * when the last started letter reports. The records then feed the sorted drive list, the details
 * pane, the tray icon and its tooltip, while button commands start or stop scans, show reports or
 * launch the backup.
 */
#include "tray/drive_monitor.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <functional>

#include "external/trayr/trayr_ids.h"
#include "common/insert_text.h"
#include "tray/browser.h"
#include "tray/core/drive_report.h"
#include "tray/core/tray_core.h"
#include "tray/trigger_event_sink.h"
#include "win32/bstr.h"
#include "win32/hresult.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

// The progress value that marks a handle's walk as finished; only handles marked this way get a
// report written in onDriveDone.
constexpr long kCensusComplete = 1000;  // the last progress of a walk, per mille

// Paths, volume names and the agent's name: narrow texts of the ANSI code page.
std::string Narrow(BSTR text, size_t limit) {
    // A null BSTR gives an empty string; the length comes from SysStringLen rather than from a
    // terminator, and the converted text is then cut to limit bytes.
    std::string narrow = text ? win::ToNarrow(std::wstring(text, ::SysStringLen(text)), CP_ACP) : std::string();
    if (narrow.size() > limit) narrow.resize(limit);
    return narrow;
}

win::Bstr WideBstr(const std::string& text) { return win::Bstr(win::ToWide(text, CP_ACP).c_str()); }

// How often the engine scans, as the report's sentence in the user's language.
std::string ScheduleSentence(IOKMStorageVolume* volume, const std::function<std::string(UINT)>& text) {
    // Any zone the switch does not name falls to the startup sentence, while a missing volume or a
    // failed GetSchedule gives the unknown sentence instead.
    TScheduleZone zone = SZStartup;
    unsigned short hours = 0, days = 0;
    if (!volume || FAILED(volume->GetSchedule(&zone, &hours, &days))) return text(IDS_SCHEDULE_UNKNOWN);
    switch (zone) {
        case SZHourly: return text(IDS_SCHEDULE_HOURLY);
        case SZDaily: return text(IDS_SCHEDULE_DAILY);
        case SZBiWeekly: return text(IDS_SCHEDULE_BIWEEKLY);
        case SZWeekly: return text(IDS_SCHEDULE_WEEKLY);
        case SZBiMonthly: return text(IDS_SCHEDULE_BIMONTHLY);
        case SZMonthly: return text(IDS_SCHEDULE_MONTHLY);
        case SZQuarterly: return text(IDS_SCHEDULE_QUARTERLY);
        case SZBiAnnually: return text(IDS_SCHEDULE_BIANNUALLY);
        case SZAnnually: return text(IDS_SCHEDULE_ANNUALLY);
        // Only the two counted zones carry a number, e.g. hours 6 fills the hours pattern's insert
        // with "6".
        case SZScheduledHours: return InsertFigures(text(IDS_SCHEDULE_HOURS), std::to_string(hours));
        case SZScheduledDays: return InsertFigures(text(IDS_SCHEDULE_DAYS), std::to_string(days));
        default: return text(IDS_SCHEDULE_STARTUP);
    }
}

// A volume that is no longer there: the space query the engine's census starts
// with fails as it does for a letter without a volume or without its medium.
bool VolumeGone(char letter) {
    const char root[] = {letter, ':', '\\', 0};
    DWORD sectors, bytes, freeClusters, clusters;
    // Success means a volume is present, and so does any error other than the three listed below
    // (for example, access denied), so only those three codes mark a drive as gone.
    if (::GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &clusters)) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_NOT_READY || error == ERROR_INVALID_DRIVE;
}

// The local date in the user's long date format followed by the local time, used as the report's
// scan time.
std::string NowText() { return win::DateText(nullptr, DATE_LONGDATE) + " " + win::TimeText(nullptr, 0); }

}  // namespace

std::string FormatInserts(const std::string& text, const std::string& a, const std::string& b,
                          const std::string& c) {
    // Fills %1, %2 and %3 from the three strings; the header's defaults pass empty strings for
    // unused inserts.
    return km::FillInserts(text, {a, b, c});
}

CDriveMonitor::CDriveMonitor(ReportFolders reports) : reports_(std::move(reports)) {}

CDriveMonitor::~CDriveMonitor() {
    // Disconnecting first unadvises the sink and detaches it from the window before the monitor
    // drops its own reference.
    disconnect();
    if (sink_) sink_->Release();
}

// Gives empty text while no view is attached, so every caption and report pattern stays empty
// until attachView.
std::string CDriveMonitor::text(UINT id) const { return view_ ? view_->app().loadString(id) : std::string(); }

SizeUnits CDriveMonitor::sizeUnits() const {
    return SizeUnits{text(IDS_UNIT_BYTES), text(IDS_UNIT_KB), text(IDS_UNIT_MB), text(IDS_UNIT_GB)};
}

// Resets the per-window state, then builds the engine chain in order. A failed step leaves the
// later pointers unset, and the null checks elsewhere then skip their work. The result tells
// whether polling the agent is worthwhile.
bool CDriveMonitor::connect(HWND dialog) {
    // A new status window starts from no records (the last one's went with it).
    dialog_ = dialog;
    drives_.clear();
    censusComplete_.clear();
    scanning_ = stopping_ = overThreshold_ = suppressPrompt_ = false;
    lastLetter_ = 0;
    // 1. The trigger and its volume interface.
    if (FAILED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER, IID_IOKMTrigger,
                                  reinterpret_cast<void**>(trigger_.put()))) ||
        FAILED(trigger_->QueryInterface(IID_IOKMStorageVolume, reinterpret_cast<void**>(volume_.put())))) {
        // If only the query for the volume interface failed, trigger_ stays set; clearing volume_
        // still turns off thresholds and scans.
        volume_.reset();
        if (view_) view_->app().messageBox(IDS_ERR_ENGINE_CREATE, MB_OK | MB_ICONEXCLAMATION, nullptr, dialog);
    } else {
        // 2. The sink on the trigger's events.
        // One sink for the monitor's life; it frees itself once the monitor and every source let go.
        if (!sink_) sink_ = CTriggerEventSink::Create(dialog);
        // Re-attaching on each connect points the one long-lived sink at the new dialog window.
        sink_->attach(dialog);
        win::ComPtr<IConnectionPointContainer> container;
        // Each step runs only if the one before it succeeded; cookie_ identifies this advise for
        // the Unadvise in disconnect.
        bool connected = SUCCEEDED(trigger_->QueryInterface(IID_IConnectionPointContainer,
                                                            reinterpret_cast<void**>(container.put()))) &&
                         SUCCEEDED(container->FindConnectionPoint(DIID__IOKMTriggerEvents, point_.put())) &&
                         SUCCEEDED(point_->Advise(static_cast<IDispatch*>(sink_), &cookie_));
        // Clearing point_ keeps disconnect from calling Unadvise on a point that never accepted
        // the sink.
        if (!connected) point_.reset();
        // 3. The engine's own pass over the fixed drives.
        if (connected && FAILED(trigger_->TInitialize(0, 0)) && view_)
            view_->app().messageBox(IDS_ERR_ENGINE_INIT, MB_OK | MB_ICONEXCLAMATION, nullptr, dialog);
    }
    // The columns are set even when creation failed; without a volume, thresholds() returns a
    // default-constructed Thresholds.
    setUpColumns();
    // 4-5. The agent, and whether the backup application runs now.
    bool haveAgent = false;
    if (trigger_) {
        win::ComPtr<IKMAgent> agent;
        // A failed agent leaves agent_ empty, so agentActive returns false and agentName returns
        // empty text.
        haveAgent = createAgent(&agent);
        agent_ = agent;
    }
    // Recorded so that the first poll compares against the state at connect time, not against
    // false.
    agentWasActive_ = agentActive();
    // An agent finds its application once, when it is made; one without can
    // never report it running, so waking every second to ask would be waste.
    return haveAgent && agentHasApplication();
}

// A failed name query counts as having an application; only a successful, empty name rules polling
// out.
bool CDriveMonitor::agentHasApplication() const {
    BSTR name = nullptr;
    if (!agent_) return false;
    const HRESULT hr = agent_->get_Name(&name);
    // Takes ownership of the returned BSTR so it is freed on every return path; name stays
    // readable until then.
    win::Bstr owner = win::Bstr::attach(name);
    // Only an agent without an application answers S_OK with no name.
    return FAILED(hr) || ::SysStringLen(name) > 0;
}

// The trigger's TAdvise, given an empty string, returns text that is parsed as a class id, and the
// agent is created from that class. Any failure along the way returns false.
bool CDriveMonitor::createAgent(win::ComPtr<IKMAgent>* agent) const {
    if (!trigger_) return false;
    win::Bstr empty(L"");
    BSTR advise = nullptr;
    if (FAILED(trigger_->TAdvise(empty.get(), &advise))) return false;
    win::Bstr owner = win::Bstr::attach(advise);
    CLSID clsid;
    if (!advise || FAILED(::CLSIDFromString(advise, &clsid))) return false;
    return SUCCEEDED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKMAgent,
                                        reinterpret_cast<void**>(agent->put())));
}

void CDriveMonitor::disconnect() {
    // A running scan is cancelled for every handle by passing the empty name, and stopping_ makes
    // onDriveDone ignore any Done messages that arrive late.
    if (scanning_) {
        stopping_ = true;
        if (trigger_) {
            win::Bstr all(L"");
            trigger_->TCancel(all.get());
        }
        scanning_ = false;
    }
    // Unadvise runs before the point is released, so the trigger drops its reference to the sink.
    if (point_) point_->Unadvise(cookie_);
    point_.reset();
    cookie_ = 0;
    if (sink_) sink_->detach();
    overThreshold_ = false;  // nothing is watched now: flashing ends on the normal icon
    agent_.reset();
    volume_.reset();
    trigger_.reset();
}

bool CDriveMonitor::agentActive() const {
    VARIANT_BOOL active = VARIANT_FALSE;
    return agent_ && SUCCEEDED(agent_->get_Active(&active)) && active == VARIANT_TRUE;
}

std::string CDriveMonitor::agentName() const {
    BSTR name = nullptr;
    if (!agent_ || FAILED(agent_->get_Name(&name))) return std::string();
    win::Bstr owner = win::Bstr::attach(name);
    // Names are cut to 259 bytes, the same limit this file uses for handles and volume texts.
    return Narrow(name, 259);
}

// When the agent goes from active to inactive while no scan runs, every drive is rescanned with
// force, so the figures include what that run changed.
void CDriveMonitor::poll() {
    const bool active = agentActive();
    if (agentWasActive_ && !active && !scanning_) rescanAll(true);
    agentWasActive_ = active;
}

void CDriveMonitor::clearReportFlag() {
    if (sink_) sink_->setReportAdvice(false);
}

void CDriveMonitor::optionsOpening() {
    if (sink_) sink_->setReportAdvice(true);
}

// Order matters: first the columns for the new thresholds, then a prompt-free scan that passes
// refreshThreshold, then the list redrawn from the current records under the new columns.
void CDriveMonitor::optionsChanged() {
    setUpColumns();
    suppressPrompt_ = true;
    startScan(false, true);
    refreshDriveList();
}

// Each threshold is read on its own, and one that fails keeps its default value. A zero value is
// treated as off by setUpColumns and onDriveDone.
Thresholds CDriveMonitor::thresholds() const {
    Thresholds t;
    unsigned short v = 0;
    if (volume_ && SUCCEEDED(volume_->GetPercentFilesThreshold(&v))) t.percentFiles = v;
    if (volume_ && SUCCEEDED(volume_->GetFilesThreshold(&v))) t.files = v;
    if (volume_ && SUCCEEDED(volume_->GetMBThreshold(&v))) t.megabytes = v;
    return t;
}

// Points the volume interface at each fixed drive in letters_ order and starts a census on it. A
// failed SetVolume skips that drive, while a failed TStart stops the loop and returns false.
bool CDriveMonitor::startScan(bool force, bool refreshThreshold) {
    scanning_ = true;
    // Census marks from an earlier pass are dropped, so reports are written only for walks
    // finished in this pass.
    censusComplete_.clear();
    if (!volume_ || !trigger_) return false;
    for (char letter : letters_) {
        const char root[] = {letter, ':', '\\', 0};
        // Only fixed drives are scanned; removable, remote and absent drives are skipped.
        if (::GetDriveTypeA(root) != DRIVE_FIXED) continue;
        win::Bstr path = WideBstr(root);
        BSTR handle = nullptr;
        if (FAILED(volume_->SetVolume(path.get(), &handle))) continue;
        win::Bstr owned = win::Bstr::attach(handle);
        BSTR started = nullptr;
        const HRESULT hr = trigger_->TStart(&started, force ? 1 : 0, refreshThreshold ? 1 : 0);
        win::Bstr startedOwner = win::Bstr::attach(started);
        if (FAILED(hr)) return false;
        // Updated for each started drive, so it ends as the last started letter in letters_ order;
        // for example, starting C then D leaves D.
        lastLetter_ = letter;
    }
    return true;
}

void CDriveMonitor::rescanAll(bool force) {
    // Rows, records and the details pane are cleared first, so the list is rebuilt only from this
    // pass's Done messages.
    if (view_) view_->clearDriveRows();
    drives_.clear();
    stopping_ = false;
    showDriveDetails(nullptr);
    startScan(force, false);
}

void CDriveMonitor::setUpColumns() {
    if (!view_) return;
    // The columns of DriveRowCells.
    const Thresholds t = thresholds();
    // The drive and unprotected columns are always present; the files and MB columns appear only
    // for nonzero thresholds, e.g. files 500 with megabytes 0 gives three columns.
    std::vector<std::string> headings{text(IDS_COL_DRIVE), text(IDS_COL_UNPROTECTED)};
    if (t.files) headings.push_back(text(IDS_COL_FILES));
    if (t.megabytes) headings.push_back(text(IDS_COL_MB));
    view_->setDriveColumns(headings);
}

void CDriveMonitor::endScan() {
    scanning_ = false;
    if (view_) view_->stopScanAnimation();
    if (view_) view_->setScanCaption(text(IDS_SCAN_AGAIN));
}

void CDriveMonitor::onProgress(WPARAM value, const char* handle) {
    // Only the final value marks the handle; any progress message starts the scan animation once
    // the view is ready and not already showing it.
    if (static_cast<long>(value) == kCensusComplete && handle) censusComplete_.insert(handle);
    if (view_ && view_->readyForAnimation() && !view_->scanAnimationShown()) view_->playScanAnimation();
}

void CDriveMonitor::onDriveDone(const char* handle) {
    // Done messages that come after a stop, without a volume or without a handle are dropped; the
    // handle arrives through lParam.
    if (stopping_ || !volume_ || !handle) return;
    std::string text(handle);
    // Cut to 259 characters before the query; this cut text is also the key looked up in
    // censusComplete_.
    if (text.size() > 259) text.resize(259);
    win::Bstr h = WideBstr(text);
    BSTR volumeText = nullptr;
    unsigned char percentKnown = 0;
    long filesTotal = 0, filesProtected = 0, bytesTotal = 0, bytesProtected = 0;
    TNumberType totalUnit = NTBytes, protectedUnit = NTBytes;
    // Raredaro fills the volume text and the counts; each byte count comes with its own unit,
    // which BytesFromReported converts into bytes.
    if (FAILED(volume_->Raredaro(h.get(), &volumeText, &percentKnown, &filesTotal, &filesProtected, &bytesTotal,
                                 &totalUnit, &bytesProtected, &protectedUnit)))
        return;
    win::Bstr volumeOwner = win::Bstr::attach(volumeText);
    const std::string volumeName = Narrow(volumeText, 259);
    if (volumeName.empty()) return;
    DriveInfo drive;
    // The first character of the volume text, upper-cased, is taken as the drive letter, and
    // letters outside letters_ are ignored.
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(volumeName[0])));
    if (letters_.find(drive.letter) == std::string::npos) return;
    drive.filesTotal = filesTotal;
    drive.filesProtected = filesProtected;
    drive.bytesTotal = BytesFromReported(bytesTotal, totalUnit);
    drive.bytesProtected = BytesFromReported(bytesProtected, protectedUnit);
    // The census of a vanished volume failed, but the engine's record keeps
    // its last figures (and the group's last Done does not carry the failure):
    // the volume itself is asked.
    if (!VolumeGone(drive.letter)) {
        StoreDriveRecord(drives_, drive);
        const Thresholds t = thresholds();
        // A percent threshold crossed by this drive alone switches the icon to warning at once,
        // before the list is refreshed at the end of the scan.
        if (t.percentFiles && OverPercentThreshold(ProtectedPercent(drive), t.percentFiles) && view_)
            view_->setTrayIcon(IDI_TRAY_WARNING);
        // erase returns 1 only for a handle whose walk reached its end, so each handle writes at
        // most one report per pass.
        if (censusComplete_.erase(text)) writeReport(drive);
    }

    // The last drive's Done completes the scan even when it comes after a cancel.
    if (drive.letter == lastLetter_) {
        // "Scan again" keeps the records of the last pass; a drive gone since
        // was not started, and its figures must not be listed or counted.
        dropVanishedDrives();
        // endScan runs before refreshDriveList, so the list and the tray icon are rebuilt from the
        // final set of records.
        endScan();
        refreshDriveList();
        if (view_ && !view_->trayIconHidden()) {
            char percent[16];
            // The overall unprotected share with a percent sign, e.g. 37 gives "37%", which is
            // then inserted into the tooltip pattern.
            std::snprintf(percent, sizeof percent, "%d%%", OverallUnprotectedPercent(drives_));
            // The view cuts the tip to what the tray record holds.
            view_->setTrayTip(view_->app().loadString(IDS_TRAY_TIP_SCANNED, percent));
        }
    }
}

void CDriveMonitor::dropVanishedDrives() {
    // Each record's volume is checked again; records whose volume is gone are removed, and the
    // others keep their order.
    drives_.erase(std::remove_if(drives_.begin(), drives_.end(), [](const DriveInfo& d) { return VolumeGone(d.letter); }),
                  drives_.end());
}

// Gathers the drive, the thresholds, the scan time and the schedule sentence with every localised
// pattern, then writes the finished text as the drive's report file.
void CDriveMonitor::writeReport(const DriveInfo& drive) {
    if (!view_) return;
    DriveReport report;
    report.drive = drive;
    report.thresholds = thresholds();
    report.scannedAt = NowText();
    report.schedule = ScheduleSentence(volume_.get(), [this](UINT id) { return text(id); });
    const SizeUnits units = sizeUnits();
    ReportTexts x;
    x.title = text(IDS_REPORT_TITLE);
    x.scanned = text(IDS_REPORT_SCANNED);
    x.filesTotal = text(IDS_REPORT_FILES_TOTAL);
    x.filesUnprotected = text(IDS_REPORT_FILES_UNPROTECTED);
    x.dataTotal = text(IDS_REPORT_DATA_TOTAL);
    x.dataUnprotected = text(IDS_REPORT_DATA_UNPROTECTED);
    x.thresholds = text(IDS_REPORT_THRESHOLDS);
    x.percentOn = text(IDS_REPORT_PERCENT_ON);
    x.percentOff = text(IDS_REPORT_PERCENT_OFF);
    x.filesOn = text(IDS_REPORT_FILES_ON);
    x.filesOff = text(IDS_REPORT_FILES_OFF);
    x.dataOn = text(IDS_REPORT_DATA_ON);
    x.dataOff = text(IDS_REPORT_DATA_OFF);
    x.exceeded = text(IDS_REPORT_EXCEEDED);
    x.notReached = text(IDS_REPORT_NOT_REACHED);
    x.schedule = text(IDS_REPORT_SCHEDULE);
    WriteDriveReportFile(reports_, drive.letter, DriveReportText(report, units, x));
}

void CDriveMonitor::refreshDriveList() {
    // Cleared here and set again by any record over a threshold, so the icon ends as warning only
    // when at least one listed drive exceeds one.
    overThreshold_ = false;
    const Thresholds t = thresholds();
    if (view_) view_->clearDriveRows();
    // Rows in the byte order of their first column, "(C:)" before "(D:)"; each
    // row's data stays the index of its record.
    std::vector<size_t> order(drives_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort on the letter byte; records with equal letters keep their order in drives_.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return static_cast<unsigned char>(drives_[a].letter) < static_cast<unsigned char>(drives_[b].letter);
    });
    for (size_t i : order) {
        const DriveInfo& d = drives_[i];
        if (OverAnyThreshold(d, t)) overThreshold_ = true;
        // The row's data is the record index, not the row position, so lookups after sorting still
        // reach the right record.
        if (view_) view_->addDriveRow(DriveRowCells(d, t), static_cast<int>(i));
    }
    if (view_ && !drives_.empty()) view_->selectFirstDriveRow();
    if (view_) view_->setTrayIcon(overThreshold_ ? IDI_TRAY_WARNING : IDI_TRAY_NORMAL);
}

void CDriveMonitor::showDriveDetails(const DriveInfo* drive) {
    if (!view_) return;
    // A null drive clears the pane.
    if (!drive) {
        view_->showDriveDetails(nullptr);
        return;
    }
    DriveTextPatterns x;
    x.heading = text(IDS_DRIVE_HEADING);
    x.nothingProtected = text(IDS_DRIVE_NOTHING_PROTECTED);
    x.overThreshold = text(IDS_DRIVE_OVER_THRESHOLD);
    x.unprotected = text(IDS_DRIVE_UNPROTECTED);
    x.fileOne = text(IDS_FILES_ONE);
    x.fileMany = text(IDS_FILES_MANY);
    x.units = sizeUnits();
    const DriveDetails details = DriveDetailTexts(*drive, thresholds(), x);
    view_->showDriveDetails(&details);
}

void CDriveMonitor::onAdvice(long flags) {
    // flags holds one bit per exceeded threshold (1 percent, 2 files, 4 megabytes), and zero means
    // none was exceeded.
    if (flags == 0) return;
    overThreshold_ = true;
    if (view_) view_->setTrayIcon(IDI_TRAY_WARNING);
    // One prompt is skipped after an options change or after the user answered Yes; the icon still
    // turns to warning.
    if (suppressPrompt_) {
        suppressPrompt_ = false;
        return;
    }
    std::string parts[3];
    unsigned short v = 0;
    // A part stays empty when its bit is clear or its threshold cannot be read; e.g. flags 5 with
    // thresholds 20 percent and 100 MB fills parts 0 and 2.
    if ((flags & 1) && volume_ && SUCCEEDED(volume_->GetPercentFilesThreshold(&v)))
        parts[0] = km::FillInserts(text(IDS_ADVICE_PERCENT), {std::to_string(v)});
    if ((flags & 2) && volume_ && SUCCEEDED(volume_->GetFilesThreshold(&v))) parts[1] = km::FillInserts(text(IDS_ADVICE_FILES), {std::to_string(v)});
    if ((flags & 4) && volume_ && SUCCEEDED(volume_->GetMBThreshold(&v))) parts[2] = km::FillInserts(text(IDS_ADVICE_MB), {std::to_string(v)});
    ::MessageBeep(MB_OK);
    const bool visible = view_ && view_->visible();
    // When all parts are empty no message is shown, although the beep has already sounded.
    if (parts[0].empty() && parts[1].empty() && parts[2].empty()) return;
    // A visible window gets a plain notice, while a hidden one gets a Yes/No prompt asking whether
    // to open it.
    const std::string message =
        FormatInserts(text(visible ? IDS_PROMPT_VISIBLE : IDS_PROMPT_HIDDEN), parts[0], parts[1], parts[2]);
    if (!view_) return;
    const int answer =
        view_->showMessage(message, (visible ? MB_OK : MB_YESNO) | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    // Yes opens the window and skips the next advice prompt.
    if (!visible && answer == IDYES) {
        suppressPrompt_ = true;
        view_->open();
    }
}

void CDriveMonitor::onScanButton() {
    // While a scan runs, the same button cancels it for all handles and restores the caption.
    // stopping_ is not set, so Done messages already on their way still fill records.
    if (scanning_) {
        if (trigger_) {
            win::Bstr all(L"");
            trigger_->TCancel(all.get());
        }
        scanning_ = false;
        if (view_) {
            view_->stopScanAnimation();
            view_->setScanCaption(text(IDS_SCAN_AGAIN));
        }
        return;
    }
    // A scan from the button asks the sink for report advice, allows the prompt again and forces
    // the census.
    if (sink_) sink_->setReportAdvice(true);
    suppressPrompt_ = false;
    if (view_) view_->setScanCaption(text(IDS_SCAN_STOP));
    startScan(true, false);
}

void CDriveMonitor::onReportButton() {
    // The record index stored with the selected row, or -1 with no view; the value is
    // range-checked below.
    const int record = view_ ? view_->driveRowRecord(view_->selectedDriveRow()) : -1;
    if (record < 0 || static_cast<size_t>(record) >= drives_.size()) return;
    const char letter = drives_[static_cast<size_t>(record)].letter;
    const std::wstring report = FindDriveReportFile(reports_, letter);
    // With no report file for that letter in either folder, the user is told and nothing opens.
    if (report.empty()) {
        const std::string message = km::FillInserts(text(IDS_NO_REPORT), {std::string(1, letter)});
        view_->showMessage(message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A copy with a heading in the temporary folder, opened in the user's editor.
    std::wstring copy;
    // Gets a fresh .txt name beside a new .tmp; make also removes older copies.
    if (!copies_.make(&copy)) return;
    FILE* in = _wfopen(report.c_str(), L"r");
    FILE* out = in ? _wfopen(copy.c_str(), L"w") : nullptr;
    bool ok = in && out;
    if (ok) {
        const std::string heading = km::FillInserts(text(IDS_REPORT_HEADER), {std::string(1, letter)}) + "\n\n";
        // The heading is written first, then the report is copied in 32768-byte blocks until the
        // end of the file; a failed write or a read error fails the copy.
        ok = std::fputs(heading.c_str(), out) >= 0;
        static char block[32768];
        size_t n;
        while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = std::fwrite(block, 1, n, out) == n;
        ok = ok && !std::ferror(in);
    }
    // A failed close of the copy also counts as failure, so a partly written copy is never opened.
    if (out) ok = std::fclose(out) == 0 && ok;
    if (in) std::fclose(in);
    // The shell opens the .txt copy with the program registered for it.
    if (ok) ::ShellExecuteW(dialog_, L"open", copy.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Creates a new agent for this start instead of using agent_.
void CDriveMonitor::startBackup() {
    win::ComPtr<IKMAgent> agent;
    if (!createAgent(&agent)) return;
    if (FAILED(agent->Start())) {
        ExitStatus status = ExitStatusFailure;
        const HRESULT hr = agent->GetExitStatus(&status);
        // Only a failed start that the agent reports as having no application offers the web page;
        // any other failure, or an unreadable status, shows the start error.
        if (FAILED(hr) || status != ExitStatusNoApplication) {
            if (view_) view_->app().messageBox(IDS_BACKUP_START_FAILED, MB_OK | MB_ICONEXCLAMATION, nullptr, dialog_);
        } else if (view_ &&
                   view_->app().messageBox(IDS_NO_BACKUP_APP, MB_YESNO | MB_ICONQUESTION, nullptr, dialog_) == IDYES) {
            // A cancelled region dialog says nothing; a confirmed one without an address does.
            OpenRegionPage(view_->app(), dialog_, "bwhomepc", "retail");
        }
    }
    agent.reset();
    // If the status window was closed in the meantime, the message loop is ended.
    if (!::IsWindow(dialog_)) ::PostQuitMessage(0);
}

// Handles the sink's three posted messages and the drive list's selection notices, and returns
// false for anything else so the dialog's own handling runs.
bool CDriveMonitor::handleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        case WM_TRAY_DRIVE_DONE:
            onDriveDone(reinterpret_cast<const char*>(lp));
            *result = 0;
            return true;
        case WM_TRAY_PROGRESS:
            onProgress(wp, reinterpret_cast<const char*>(lp));
            *result = 0;
            return true;
        case WM_TRAY_ADVICE:
            onAdvice(static_cast<long>(lp));
            *result = 0;
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lp);
            // Only item changes from the drive list matter here.
            if (header->idFrom != IDC_DRIVE_LIST || header->code != LVN_ITEMCHANGED) return false;
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
            // Reacts only when a row becomes selected, not when it is deselected or was already
            // selected.
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                !(change->uOldState & LVIS_SELECTED)) {
                const int record = view_ ? view_->driveRowRecord(change->iItem) : -1;
                if (record >= 0 && static_cast<size_t>(record) < drives_.size())
                    showDriveDetails(&drives_[static_cast<size_t>(record)]);
            }
            *result = 0;
            return true;
        }
    }
    return false;
}

bool CDriveMonitor::handleCommand(WORD id, WORD code) {
    // Only button clicks are handled; other notifications fall through.
    if (code != BN_CLICKED) return false;
    switch (id) {
        case IDC_BTN_SCAN:
            onScanButton();
            return true;
        case IDC_REPORT:
            onReportButton();
            return true;
        case IDC_BTN_START_BACKUP:
            startBackup();
            return true;
    }
    return false;
}

}  // namespace kmtray
