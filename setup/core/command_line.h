// setup's command line: MSIEXEC's syntax (mode switches, UI level, logging,
// properties) after an optional setup description name, plus setup's own
// copy-state switches "/~" and "/~-". Owns the loaded setup description.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "setup/core/setup_data.h"

class CSetupCommandLine {
public:
    enum InstallMode {
        kModeNone = 0, kModeInstall = 1 /* /i */, kModeRepair = 2 /* /f */, kModeUninstall = 3 /* /x */,
        kModeAdvertise = 4 /* /j */, kModeAdmin = 5 /* /a */, kModePatch = 6 /* /p */,
        kModePatchAdmin = 7 /* /p with /a */
    };
    enum UiLevel {
        kUiNone = 0, kUiFull = 1 /* /qf */, kUiReduced = 2 /* /qr */, kUiBasicModal = 3 /* /qb+ */,
        kUiBasic = 4 /* /qb */, kUiBasicNoModal = 5 /* /qb- */, kUiSilentModal = 6 /* /qn+ */,
        kUiSilent = 7 /* /qn */
    };
    enum CopyState { kCopyNone = 0, kCopyCopied = 1 /* /~ */, kCopyFailed = 2 /* /~- */ };
    enum RebootKind { kRebootNone = 0, kRebootForce = 1, kRebootSuppress = 2, kRebootReallySuppress = 3,
                      kRebootEmpty = 4 };

    // Parses arguments for a setup started from folder, and loads the setup
    // description. A refused word resets everything and answers false.
    // Internal error 23: 0x80004003 for a missing argument text or folder,
    // 0x8004006B for a word that does not split; loading raises its own.
    // tempFolder is the system's temporary folder: "/~" is only taken as
    // "this run owns its folder" when folder is a copy setup made there
    // (IsSetupTempCopy); otherwise it counts as "/~-", so nothing is removed.
    bool Parse(const char* folder, const char* arguments, const char* tempFolder);
    // Reads arguments by the same rules without a folder or setup
    // description, for what is decided before one is loaded (a window or
    // none, whether internal errors are shown) and for another setup's
    // arguments. Raises and logs nothing: a malformed word is refused like
    // any other, leaving the defaults (no UI level, no REBOOT property).
    bool ParseWithoutSetupData(const char* arguments);
    void Reset();

    const std::string& GetSourceFolder() const { return sourceFolder_; }
    void SetSourceFolder(const std::string& folder);
    const std::string& GetSetupFileName() const { return setupFileName_; }
    int GetInstallMode() const { return mode_; }
    int GetUiLevel() const { return uiLevel_; }
    const std::string& GetReinstallMode() const { return reinstallMode_; }
    int GetCopyState() const { return copyState_; }
    void SetCopyState(int state) { copyState_ = state; }
    int GetRebootKind() const { return rebootKind_; }
    // The levels at which setup asks nothing (a step that would ask ends the
    // run with 1603) and shows no internal-error box: /qn (or /q), /qn+, /qb-.
    bool AsksNoQuestions() const {
        return uiLevel_ == kUiSilent || uiLevel_ == kUiSilentModal || uiLevel_ == kUiBasicNoModal;
    }
    // The levels at which the final restart happens without the restart
    // question: /qn (or /q), /qb, /qb-. /qn+ and /qb+ keep their one box for it.
    bool RestartsWithoutAsking() const {
        return uiLevel_ == kUiSilent || uiLevel_ == kUiBasic || uiLevel_ == kUiBasicNoModal;
    }
    // No setup window: /qn, /q and /qn+.
    bool IsSilentRun() const { return uiLevel_ == kUiSilent || uiLevel_ == kUiSilentModal; }
    // The REBOOT property given with a value starting with "S" or "R" (any
    // case), which makes Windows Installer not restart. The name is matched
    // in any case: setup passes every property name on upper-cased, so
    // "reboot=r" reaches MSIEXEC as REBOOT=r.
    bool SuppressesReboot() const { return rebootKind_ == kRebootSuppress || rebootKind_ == kRebootReallySuppress; }
    CSetupData& GetSetupData() { return data_; }
    const CSetupData& GetSetupData() const { return data_; }

    // Each appends MSIEXEC's form of its part to command.
    void AppendModeSwitches(std::string& command) const;
    void AppendUiLevel(std::string& command) const;
    void AppendLogSwitch(std::string& command) const;
    void AppendMifSwitch(std::string& command) const;
    void AppendOtherArguments(std::string& command) const;
    void AppendProperties(std::string& command) const;
    void AppendCopyState(std::string& command) const;
    // What setup passes on to MSIEXEC after the mode switches, in its order:
    // UI level (unless withUiLevel is false), log, /m, other arguments,
    // properties.
    void AppendMsiexecOptions(std::string& command, bool withUiLevel = true) const;

private:
    class Words;
    bool ParseWords(const char* arguments);
    bool LoadSetupData();
    bool ReadSwitch(const std::string& word, Words& words);
    bool ReadProperty(const std::string& word, Words& words);
    bool AddProperty(const std::string& name, const std::string& value);

    CSetupData data_;
    std::string sourceFolder_;
    std::string tempFolder_;
    std::string setupFileName_;
    int mode_ = kModeNone;
    std::string modeArgument_;
    std::string reinstallMode_;
    std::string package_;
    int languageKind_ = 0;  // 1 /g, 2 /t
    std::string language_;
    int uiLevel_ = kUiNone;
    bool log_ = false;
    std::string logOptions_;
    std::string logFile_;
    bool mif_ = false;
    std::string mifFile_;
    std::vector<std::string> properties_;
    std::vector<std::string> otherArguments_;
    int copyState_ = kCopyNone;
    int rebootKind_ = kRebootNone;
    bool withSetupData_ = true;
};

// True when folder is tempFolder followed by one folder "ODSK" and four
// hexadecimal digits (the names setup gives its copies), with or without a
// final separator; case is ignored, "\\" and "/" both separate. Both paths
// must be given in the same form (long or short names).
bool IsSetupTempCopy(std::string_view folder, std::string_view tempFolder);

// The argument text of a whole process command line: what follows the
// program word (quoted or not). Empty when the program word does not split.
std::string ArgumentsOf(std::string_view processCommandLine);
