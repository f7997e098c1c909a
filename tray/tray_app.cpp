/*
 * Runs kmtray's start-up as one fixed sequence in initInstance: common controls and OLE, the
 * resource module, the button control, the product configuration, the window class, the command
 * line, write access, the one-instance check, one-shot update tasks and the launch decision. The
 * sequence ends either with a return code or in runTrayDialog's message loop. A step that fails
 * shows a message box by message id, and from the product configuration onward calls cleanUp,
 * which frees the resource module and the decoded configuration's temporary file. Texts come from
 * the loaded resource module through loadString, with built-in English for errors raised before it
 * loads. The two named mutexes taken by checkSingleInstance stay held until the destructor closes
 * them.
 */
#include "tray_app.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstring>
#include <memory>

#include "common/language_files.h"
#include "common/product_config.h"
#include "external/trayr/trayr_ids.h"
#include "tray/banner_cfg.h"
#include "tray/browser.h"
#include "tray/core/tray_core.h"
#include "tray/settings.h"
#include "tray/hosted_controls.h"
#include "tray/monitor_dlg.h"
#include "tray/tray_dlg.h"

namespace kmtray {

namespace {


// Only the first "%1" is replaced. With a null insert, or a text without "%1", the text comes back
// unchanged: "Open %1" with "kmtray" gives "Open kmtray".
std::string ReplaceInsert(std::string text, const char* insert) {
    if (!insert) return text;
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, insert);
    return text;
}

// English texts of the messages start-up can show before the resource module
// is loaded, so that such a box is not empty. Keep them as in trayrENU.
struct BuiltInString {
    // A message id of the resource module, matched by BuiltInText.
    UINT id;
    const char* text;
};
// Used only when LoadStringA has no module or finds no text, as before step 2 of initInstance
// succeeds.
const BuiltInString kBuiltInTexts[] = {
    {IDS_ERR_RESOURCES,
     "A part of this program is missing or could not be registered (the button control ovbtnctl.ocx). "
     "Please install the program again."},
};

// An id without a built-in text gives the empty string, so the box shows an empty message rather
// than failing.
const char* BuiltInText(UINT id) {
    for (const BuiltInString& t : kBuiltInTexts)
        if (t.id == id) return t.text;
    return "";
}

// Loads the control's file, calls its DllRegisterServer and unloads it.
bool RegisterControlFile(const std::string& path) {
    // The control's DllRegisterServer runs inside this process, so the file is loaded only for the
    // call and freed at once.
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    using Register = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Register>(::GetProcAddress(module, "DllRegisterServer"));
    // A file without the export counts as a failure, like a failing HRESULT.
    const bool ok = reg && SUCCEEDED(reg());
    ::FreeLibrary(module);
    return ok;
}

}  // namespace

// The raw fields go to OsVersionClass, together with whether GetVersionExA succeeded, so a failed
// query is classed there too.
int QueryOsVersionClass() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    const bool ok = ::GetVersionExA(&info) != FALSE;
    return kmtray::OsVersionClass(ok, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

// Each seam the caller leaves null is replaced by the application's own implementation. The own*_
// members keep it alive, and services_ holds only the raw pointer.
CTrayApp::CTrayApp(HINSTANCE instance, const Services& services)
    : instance_(instance), services_(services), osVersionClass_(QueryOsVersionClass()) {
    if (!services_.updates) services_.updates = (ownUpdates_ = MakeUpdateRunner(*this)).get();
    if (!services_.region) services_.region = (ownRegion_ = MakeRegionDialog(*this)).get();
    if (!services_.dialogs) services_.dialogs = (ownDialogs_ = MakeTrayDialogs(*this)).get();
    if (!services_.pages) services_.pages = (ownPages_ = MakeOnlinePages(*this)).get();
}

// The mutex handles are kept open for the whole run, so a second start finds the names already
// taken. OleUninitialize runs only when OleInitialize succeeded, which keeps the two calls
// balanced.
CTrayApp::~CTrayApp() {
    unloadResources();
    if (localMutex_) ::CloseHandle(localMutex_);
    if (globalMutex_) ::CloseHandle(globalMutex_);
    if (oleInitialised_) ::OleUninitialize();
}

// unloadResources frees an owned module first. Afterwards ownsResources_ stays false, so this
// object never frees the module passed in.
void CTrayApp::useResources(HINSTANCE resources, const std::string& name) {
    unloadResources();
    resources_ = resources;
    name_ = name;
}

std::string CTrayApp::loadString(UINT id, const char* insert) const {
    char buffer[1024] = {};
    // LoadStringA returns 0 for an id the module lacks, and then the built-in text is used just as
    // it is without a module.
    if (!resources_ || ::LoadStringA(resources_, id, buffer, sizeof buffer) <= 0)
        return ReplaceInsert(BuiltInText(id), insert);
    return ReplaceInsert(buffer, insert);
}

// The application's name is the caption. Until step 5 of initInstance that is the default
// "kmtray".
int CTrayApp::messageBox(UINT id, UINT flags, const char* insert, HWND owner) const {
    return ::MessageBoxA(owner, loadString(id, insert).c_str(), name_.c_str(), flags);
}

// The class copies the system dialog class "#32770", so a template naming it still behaves as a
// dialog. checkSingleInstance finds a running instance through this class name.
bool CTrayApp::registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (!::GetClassInfoExW(nullptr, L"#32770", &wc)) return false;
    wc.lpszClassName = L"" KM_TRAY_WINDOW_CLASS;
    wc.hInstance = instance;
    // The template lives in the resource module, so the class must be global.
    wc.style |= CS_GLOBALCLASS;
    // An existing class counts as success, so a second registration, as in repeated test set-ups,
    // does not fail.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CTrayApp::loadResources() {
    // The settings value may hold at most 9 characters plus the terminator. A failed read restores
    // "ENU".
    char language[10] = "ENU";
    if (!settings::ReadString("BuildLang", language, sizeof language)) std::strcpy(language, "ENU");
    // A language whose module is missing shows the English one.
    for (const std::string& file : km::ResourceModuleNames(language)) {
        // The candidates are tried in order, and the first module that loads is kept.
        resources_ = ::LoadLibraryA(file.c_str());
        if (resources_) break;
    }
    // Only a module loaded here is owned and freed by unloadResources.
    ownsResources_ = resources_ != nullptr;
    return ownsResources_;
}

void CTrayApp::unloadResources() {
    if (resources_ && ownsResources_) ::FreeLibrary(resources_);
    resources_ = nullptr;
    ownsResources_ = false;
}

// If the class object can already be obtained, the control is registered and nothing is loaded.
bool CTrayApp::ensureButtonControl() {
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(::CoGetClassObject(kmtray::kBtnEnhClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)))) {
        factory->Release();
        return true;
    }
    char windows[MAX_PATH + 1] = {};
    const UINT n = ::GetWindowsDirectoryA(windows, MAX_PATH);
    // GetWindowsDirectoryA returns the needed size when the buffer is too small, so n >= MAX_PATH
    // means the path did not fit.
    if (n == 0 || n >= MAX_PATH) return false;
    // Only the first file that exists is registered, and its result is the answer: a failed
    // system32 copy does not fall back to the system folder.
    for (const char* sub : {"\\system32\\ovbtnctl.ocx", "\\system\\ovbtnctl.ocx"}) {
        const std::string path = std::string(windows) + sub;
        if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return RegisterControlFile(path);
    }
    return false;
}

bool CTrayApp::checkSingleInstance() {
    // Without the "Global\\" prefix the name lives in the session's own namespace, so this mutex
    // tells apart another instance in the same session.
    HANDLE local = ::CreateMutexA(nullptr, FALSE, "LocalKeepmarkMutex");
    const bool localExisted = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // An existing local mutex means another instance here. The extra handle is dropped, and the
    // later branches test localExisted, not the handle.
    if (localExisted && local) {
        ::CloseHandle(local);
        local = nullptr;
    }

    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);  // everyone may open it
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    // The global name spans all sessions.
    HANDLE global = ::CreateMutexA(&attributes, FALSE, "Global\\KeepmarkMutex");
    const bool globalExisted = ::GetLastError() == ERROR_ALREADY_EXISTS;

    // The global name is taken but the local one is not, so the holder runs in another session.
    if (globalExisted && !localExisted) {
        // Another session runs kmtray.
        if (global) ::CloseHandle(global);
        if (local) ::CloseHandle(local);
        if (!options_.autoStart) messageBox(IDS_ERR_OTHER_SESSION);
        return false;
    }
    // Both names were new, so this is the first instance, and the handles are kept until the
    // destructor.
    if (!localExisted) {
        localMutex_ = local;
        globalMutex_ = global;
        return true;
    }
    if (global) ::CloseHandle(global);
    // From here the other instance runs in this session. It is found by its window class and asked
    // to exit, brought forward, or opened.
    HWND running = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr);
    if (!running) return false;
    if (options_.exitRunning)
        ::SendMessageA(running, WM_COMMAND, ID_TRAY_EXIT, 0);
    else if (::IsWindowVisible(running))
        ::SetForegroundWindow(running);
    else
        ::SendMessageA(running, WM_COMMAND, ID_TRAY_OPEN, 0);
    // Every path except the first instance returns false, so initInstance ends with code 1.
    return false;
}

// Used by each exit after the product configuration was decoded.
void CTrayApp::cleanUp() {
    unloadResources();
    ProductConfig::instance().deleteTempFile();
}

// Returns 0 for errors, for one-shot tasks and after the tray dialog's loop. Returns 1 when write
// access is missing, when another instance exists or -exit was given, or when a pending update
// asks to exit.
int CTrayApp::initInstance(const char* commandLine) {
    // 1. Common controls, OLE. No rich edit library: the one dialog with a
    // rich edit, the update wizard's, loads its own when it opens.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    // OLE is needed for the hosted button control and for fonts made through
    // OleCreateFontIndirect.
    oleInitialised_ = SUCCEEDED(::OleInitialize(nullptr));

    // 2. Resource module.
    if (!loadResources()) {
        // The module failed to load, so this box shows the built-in English text.
        messageBox(IDS_ERR_RESOURCES, MB_OK | MB_ICONSTOP);
        return 0;
    }
    // 3. The button control, registered from the system folder when missing.
    if (!ensureButtonControl()) {
        messageBox(IDS_ERR_RESOURCES, MB_OK | MB_ICONSTOP);
        return 0;
    }
    // 4. Product configuration.
    ProductConfig& config = ProductConfig::instance();
    // The decoded file is deleted in cleanUp, which is why later failures call cleanUp, not just
    // unloadResources.
    if (!config.decodeToTempFile()) {
        messageBox(IDS_ERR_CONFIG, MB_OK | MB_ICONSTOP);
        unloadResources();
        return 0;
    }
    // 5. The application's name.
    char name[260] = {};
    // The current name is the default, and a configured name replaces it only when it is
    // non-empty.
    config.getString("Name", name_.c_str(), name, sizeof name);
    if (name[0]) name_ = name;
    // 6. The main dialog's window class.
    if (!registerWindowClass(instance_)) {
        messageBox(IDS_ERR_WINDOW_CLASS, MB_OK | MB_ICONSTOP);
        cleanUp();
        return 0;
    }
    // 7. Let kmtray's own windows come to the foreground when it asks.
    if (osVersionClass_ != 0 && osVersionClass_ != 2)
        ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    // 8. Command line, then the configured override.
    if (!ParseTrayCommandLine(commandLine, options_)) {
        messageBox(IDS_ERR_COMMAND_LINE);
        cleanUp();
        return 0;
    }
    // Applied after parsing, so the configuration's values win over the command line wherever
    // ApplyConfiguredOverride sets them.
    ApplyConfiguredOverride(options_, static_cast<int>(config.getInt("OverrideLaunchMode", -1)),
                            static_cast<int>(config.getInt("OverrideRemindDays", 30)));
    // 9-10. Write access to the settings.
    canWriteSettings_ = settings::ProbeWriteAccess();
    // Without write access, an automatic start exits without a box.
    if (!canWriteSettings_) {
        if (!options_.autoStart) messageBox(IDS_ERR_NO_WRITE_ACCESS);
        cleanUp();
        return 1;
    }
    // 11. One instance per session.
    if (!checkSingleInstance() || options_.exitRunning) {
        // With -exit, checkSingleInstance has already sent ID_TRAY_EXIT to a running instance, and
        // this one exits too, even when it was the first.
        cleanUp();
        return 1;
    }
    // 12. One-shot tasks.
    if (options_.updateOnly) {
        // The type "update", compared without case, runs the updater. Any other type opens the
        // region page with the command line's arguments.
        if (::lstrcmpiA(options_.updateType.c_str(), "update") == 0) {
            const UpdateRunResult r = services_.updates->run(false, false, nullptr, options_.productArg);
            if (r.code == CUpdateRunner::Restart) restartWindows();
        } else {
            OpenRegionPage(*this, nullptr, options_.productArg, options_.updateType, options_.languageArg, options_.oemArg);
        }
        cleanUp();
        return 0;
    }
    // 13. Install what an earlier run downloaded.
    const UpdateRunResult pending = services_.updates->run(true, true, nullptr, std::string());
    // A restart request is passed on, and start-up continues unless the run also asked to exit.
    if (pending.code == CUpdateRunner::Restart) restartWindows();
    if (pending.exitRequested) {
        cleanUp();
        return 1;
    }
    // 14. Launch decision.
    int mode = kmtray::kLaunchUndecided;
    // Fills mode from the options and the resource module, and a false return is an error.
    if (!services_.launch->decideLaunch(options_, resources_, &mode)) {
        messageBox(IDS_ERR_LAUNCH_DECISION);
        cleanUp();
        return 0;
    }
    // These three modes end the run without a tray dialog. Any other mode opens it.
    if (mode == kmtray::kLaunchPostponed || mode == kmtray::kLaunchOff || mode == kmtray::kLaunchDelayed) {
        cleanUp();
        return 0;
    }
    runTrayDialog(static_cast<kmtray::LaunchMode>(mode));
    cleanUp();
    return 0;
}

// The dialog lives on this stack frame's unique_ptr until the loop returns.
void CTrayApp::runTrayDialog(kmtray::LaunchMode launchMode) {
    // 15. Options of the product configuration.
    ProductConfig& config = ProductConfig::instance();
    // A quiet start is an automatic or unattended one without a launch override. Only such a start
    // may hide the tray icon or exit after the first check.
    const bool quietStart = options_.launchOverride == 0 && (options_.autoStart || options_.unattended);
    const bool hideTrayIcon = quietStart && config.getInt("HideTrayIcon", 0) != 0;
    bool exitAfterCheck = quietStart && config.getInt("ExitAfterCheck", 0) != 0;
    // Hiding Configure also deletes the drive property sheet handler's key.
    const bool hideConfigure = config.getInt("HideConfigureMenu", 0) != 0 && options_.launchOverride == 0;
    if (hideConfigure) ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "Drive\\shellex\\PropertySheetHandlers\\Datamark");
    int interval = 0;
    // A positive periodic interval needs the process alive, so it cancels exit after check.
    // ExitAfterCheck=1 with interval 0 exits after the first check, and with interval 60 it stays.
    if (CBannerCfg::instance().updateInterval(&interval) && interval > 0) exitAfterCheck = false;

    // 16-17. The tray dialog and its message loop.
    CTrayDlg::Params params;
    params.startHidden = options_.startHidden;
    // Only kLaunchMonitorOff starts with the monitor switched off.
    params.monitorOff = launchMode == kmtray::kLaunchMonitorOff;
    params.hideTrayIcon = hideTrayIcon;
    params.exitAfterCheck = exitAfterCheck;
    params.hideConfigureCommand = hideConfigure;
    std::unique_ptr<CTrayDlg> dialog(new CMonitorDlg(*this, CBannerCfg::instance(), params));
    if (!dialog->create()) {
        messageBox(IDS_ERR_MAIN_DIALOG);
        return;
    }
    // Runs until WM_QUIT, which onDestroy posts when params.quitOnDestroy is set.
    win::MessageLoop::run();
}

}  // namespace kmtray
