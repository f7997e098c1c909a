/*
 * Parses setup's command line into CSetupCommandLine's fields and writes them back out in
 * MSIEXEC's form. Words splits the text into words; ParseWords uses the first word to decide which
 * setup description to load, then passes each word to ReadSwitch or ReadProperty, which may take
 * the following word or put one back. Any refused word resets the whole object and answers false.
 * The Append methods rebuild MSIEXEC's command from the stored fields, and IsSetupTempCopy decides
 * whether "/~" may claim the source folder.
 */
#include "setup/core/command_line.h"

#include <cctype>

#include "setup/core/internal_error.h"
#include "setup/core/setup_log.h"
#include "setup/core/value_syntax.h"

namespace {

constexpr char kDefaultSetupFile[] = "SETUP.INI";
constexpr char kWhite[] = " \t\r\n\v\f";

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kWhite) - first + 1));
}

// The setup description name is a file name: quotes that only let it hold
// blanks are not part of it.
std::string Unquote(const std::string& word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
    return word;
}

}  // namespace

// The command line's words, taken one by one (ExtractToken, non-strict, " "),
// with room to put one back.
class CSetupCommandLine::Words {
public:
    // raise: a word that does not split is internal error 23; otherwise it
    // ends the words and Malformed() tells.
    Words(const char* text, bool raise) : text_(text), rest_(text_), raise_(raise) {}
    // Copying is refused because rest_ views text_: a copy's view would still point into the
    // original's string.
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    // The next non-empty word; false when none is left.
    bool Next(std::string& word) {
        if (held_) {
            held_ = false;
            // A word put back is given out again before any more text is split.
            word = std::move(putBack_);
            return true;
        }
        while (!rest_.empty()) {
            if (!ExtractToken(rest_, word, ' ', false)) {
                // raise_ holds withSetupData_, so only Parse raises here; ParseWithoutSetupData
                // just gets the mark, and the emptied rest makes every later Next answer false.
                if (raise_) RaiseInternalError(kLocCommandLine, kHrMalformed);
                malformed_ = true;
                rest_ = {};
                return false;
            }
            // An empty word, as between two blanks, is skipped by the loop, so callers never see
            // one.
            if (!word.empty()) return true;
        }
        return false;
    }
    void PutBack(std::string word) {
        putBack_ = std::move(word);
        held_ = true;
    }
    bool Malformed() const { return malformed_; }

private:
    // text_ owns the copy that rest_ views; being declared first, it is built before rest_ takes
    // its view.
    std::string text_;
    std::string_view rest_;
    std::string putBack_;
    bool held_ = false;
    bool raise_;
    bool malformed_ = false;
};

// Assigning a fresh object also drops the loaded description in data_ and sets withSetupData_ back
// to true.
void CSetupCommandLine::Reset() { *this = CSetupCommandLine(); }

void CSetupCommandLine::SetSourceFolder(const std::string& folder) {
    sourceFolder_ = folder;
    data_.SetFolder(folder);
}

bool CSetupCommandLine::Parse(const char* folder, const char* arguments, const char* tempFolder) {
    Reset();
    try {
        if (!arguments || !folder || !*folder) RaiseInternalError(kLocCommandLine, kHrMissingArgument);
        sourceFolder_ = folder;
        tempFolder_ = tempFolder ? tempFolder : "";
        return ParseWords(arguments);
    } catch (...) {
        Reset();
        throw;
    }
}

bool CSetupCommandLine::ParseWithoutSetupData(const char* arguments) {
    Reset();
    // Set after Reset, so LoadSetupData answers true without loading and Words marks a bad word
    // instead of raising. A null text keeps every default and answers true.
    withSetupData_ = false;
    if (!arguments) return true;
    return ParseWords(arguments);
}

// The loop of Parse; a refusal resets and answers false.
bool CSetupCommandLine::ParseWords(const char* arguments) {
    Words words(arguments, withSetupData_);
    std::string word;
    int index = 0;
    while (words.Next(word)) {
        const bool first = index++ == 0;
        bool accepted = true;
        // A first word that is a switch or a property means the default description is loaded
        // before that word is read: "/qn" loads SETUP.INI, then sets the silent level. The &&
        // skips the word when loading failed.
        if (word.front() == '/') {
            if (first) {
                setupFileName_ = kDefaultSetupFile;
                accepted = LoadSetupData();
            }
            accepted = accepted && ReadSwitch(word, words);
        } else if (first && word.find('=') == std::string::npos) {
            setupFileName_ = Unquote(word);
            accepted = LoadSetupData();
        } else {
            if (first) {
                setupFileName_ = kDefaultSetupFile;
                accepted = LoadSetupData();
            }
            accepted = accepted && ReadProperty(word, words);
        }
        if (!accepted) {
            Reset();
            return false;
        }
    }
    // An empty command line still loads the default description.
    if (index == 0) {  // no words at all
        setupFileName_ = kDefaultSetupFile;
        if (!LoadSetupData()) {
            Reset();
            return false;
        }
    }
    // A malformed word ends the loop like the end of text, so this check throws away everything
    // read before it.
    if (words.Malformed()) {
        Reset();
        return false;
    }
    return true;
}

bool CSetupCommandLine::LoadSetupData() {
    if (!withSetupData_) return true;
    if (setupFileName_.empty() || sourceFolder_.empty()) RaiseInternalError(kLocCommandLine, kHrMissingArgument);
    return data_.Load(sourceFolder_, setupFileName_);
}

bool CSetupCommandLine::ReadSwitch(const std::string& word, Words& words) {
    // "/" alone is refused here, before word[1] is read.
    if (word.size() < 2) return false;  // "/" alone
    // The letters after the switch letter: "/fvomus" gives "vomus", "/qb+" gives "b+".
    const std::string text = word.substr(2);
    const bool languageGiven = languageKind_ != 0;
    // The switch's own word: it must exist and not be empty.
    const auto take = [&words](std::string& out) { return words.Next(out) && !out.empty(); };

    switch (std::tolower(static_cast<unsigned char>(word[1]))) {
        case 'a':
            // /a after /p turns patch into patch-admin; it is refused once a language is given or
            // any other mode is set.
            if (languageGiven || (mode_ != kModeNone && mode_ != kModePatch) || !take(package_)) return false;
            mode_ = mode_ == kModePatch ? kModePatchAdmin : kModeAdmin;
            return true;
        case 'f':
            if (languageGiven || mode_ != kModeNone || !take(package_)) return false;
            mode_ = kModeRepair;
            modeArgument_ = text;
            return true;
        case 'g':
        case 't':
            // /g and /t are taken only before any mode or with /j; the kind records which one was
            // given, for AppendModeSwitches.
            if (languageGiven || (mode_ != kModeNone && mode_ != kModeAdvertise) || !take(language_)) return false;
            languageKind_ = std::tolower(static_cast<unsigned char>(word[1])) == 'g' ? 1 : 2;
            return true;
        case 'i':
            if (languageGiven || mode_ != kModeNone || !take(package_)) return false;
            mode_ = kModeInstall;
            return true;
        case 'j':
            // /j and /m refuse each other, whichever comes first.
            if (mode_ != kModeNone || mif_ || !take(package_)) return false;
            mode_ = kModeAdvertise;
            modeArgument_ = text;
            return true;
        case 'l':
            if (log_ || !take(logFile_)) return false;
            log_ = true;
            logOptions_ = text;
            return true;
        case 'm':
            if (mif_ || mode_ == kModeAdvertise || mode_ == kModePatch || mode_ == kModePatchAdmin ||
                !take(mifFile_))
                return false;
            mif_ = true;
            return true;
        case 'p':
            if (languageGiven || mif_ || (mode_ != kModeNone && mode_ != kModeAdmin) || !take(modeArgument_))
                return false;
            mode_ = mode_ == kModeAdmin ? kModePatchAdmin : kModePatch;
            return true;
        case 'q': {
            // Matched ignoring case, and uiLevel_ is set with no check, so a later /q replaces an
            // earlier one; "/q" alone is silent like "/qn", and an unknown form such as "/qx" is
            // refused.
            static const struct {
                const char* text;
                int level;
            } kForms[] = {{"", kUiSilent},       {"n", kUiSilent},         {"n+", kUiSilentModal},
                          {"b", kUiBasic},       {"b+", kUiBasicModal},    {"b-", kUiBasicNoModal},
                          {"f", kUiFull},        {"r", kUiReduced}};
            for (const auto& form : kForms)
                if (EqualsIgnoringCase(text, form.text)) {
                    uiLevel_ = form.level;
                    return true;
                }
            return false;
        }
        case 'x':
            if (languageGiven || mode_ != kModeNone || !take(package_)) return false;
            mode_ = kModeUninstall;
            return true;
        // /y and /z are always refused.
        case 'y':
        case 'z':
            return false;
        case '~':
            // A second "/~" or "/~-" is refused; "/~" followed by any letter other than "-" is
            // refused too.
            if (copyState_ != kCopyNone) return false;
            if (text == "-") {
                copyState_ = kCopyFailed;
            } else if (!text.empty()) {
                return false;
            } else if (IsSetupTempCopy(sourceFolder_, tempFolder_)) {
                copyState_ = kCopyCopied;
            } else {
                // Owning a folder means removing it at the end: never the real source.
                if (withSetupData_)
                    SetupLog("Ignoring /~: \"" + sourceFolder_ + "\" is not a temporary copy made by setup");
                copyState_ = kCopyFailed;
            }
            return true;
        // Help switches are accepted and not stored, so they are never passed on.
        case '?':
        case 'h':
            return true;
        default:
            // An unknown switch is passed on as it stands, through AppendOtherArguments.
            otherArguments_.push_back(word);
            return true;
    }
}

bool CSetupCommandLine::ReadProperty(const std::string& word, Words& words) {
    std::string name;
    std::string value;
    const auto equals = word.find('=');
    if (equals != std::string::npos) {
        // "name = x": the name is trimmed and upper-cased to NAME and the value trimmed; for
        // "name=" with an empty value, the next word becomes the value, and without one the
        // property is refused.
        name = UpperCase(Trim(std::string_view(word).substr(0, equals)));
        value = Trim(std::string_view(word).substr(equals + 1));
        if (value.empty() && !words.Next(value)) return false;
    } else {
        // NAME =VALUE or NAME = VALUE; otherwise a word passed on as it is.
        std::string next;
        if (!words.Next(next)) {
            otherArguments_.push_back(word);
            return true;
        }
        // "A B" keeps A as another argument and puts B back, so the loop reads B as a word of its
        // own.
        if (next.front() != '=') {
            otherArguments_.push_back(word);
            words.PutBack(std::move(next));
            return true;
        }
        name = UpperCase(word);
        // "NAME =VALUE" gives VALUE; "NAME = VALUE" leaves an empty value here, which is then
        // taken from the next word.
        value = Trim(std::string_view(next).substr(1));
        if (value.empty() && !words.Next(value)) return false;
    }
    return AddProperty(name, value);
}

bool CSetupCommandLine::AddProperty(const std::string& name, const std::string& value) {
    // Stored before the REBOOT checks; a refusal resets the whole object, so the stored text goes
    // with it.
    properties_.push_back(name + "=" + value);
    if (EqualsIgnoringCase(name, "REBOOT")) {
        if (rebootKind_ != kRebootNone) return false;
        // The value written as two quote characters is its own kind.
        if (value == "\"\"") {
            rebootKind_ = kRebootEmpty;
            return true;
        }
        // The first letter decides, in any case: "ReallySuppress" is R and "force" is F; any other
        // letter refuses the property.
        switch (value.empty() ? 0 : std::toupper(static_cast<unsigned char>(value[0]))) {
            case 'F': rebootKind_ = kRebootForce; return true;
            case 'S': rebootKind_ = kRebootSuppress; return true;
            case 'R': rebootKind_ = kRebootReallySuppress; return true;
            default: return false;
        }
    }
    if (EqualsIgnoringCase(name, "REINSTALLMODE")) {
        // REINSTALLMODE is refused once a mode other than /i has been read.
        if (mode_ != kModeNone && mode_ != kModeInstall) return false;
        reinstallMode_ = value;
    }
    return true;
}

void CSetupCommandLine::AppendModeSwitches(std::string& command) const {
    switch (mode_) {
        // Install goes out as "/I", whatever case was given.
        case kModeInstall: command += " /I " + package_; break;
        case kModeRepair: command += " /f" + modeArgument_ + " " + package_; break;
        case kModeUninstall: command += " /x " + package_; break;
        case kModeAdvertise:
            command += " /j" + modeArgument_ + " " + package_;
            if (languageKind_ == 1) command += " /g " + language_;
            if (languageKind_ == 2) command += " /t " + language_;
            break;
        case kModeAdmin: command += " /a " + package_; break;
        // For /p, modeArgument_ holds the patch word that /p took; in patch-admin the package
        // taken by /a follows.
        case kModePatch: command += " /p " + modeArgument_; break;
        case kModePatchAdmin: command += " /p " + modeArgument_ + " /a " + package_; break;
        default: break;
    }
}

void CSetupCommandLine::AppendUiLevel(std::string& command) const {
    // Indexed by UiLevel: kUiFull (1) gives " /qf", kUiSilent (7) gives " /qn", kUiNone gives
    // nothing, and a level outside 0..7 adds nothing.
    static const char* const kSwitches[] = {"", " /qf", " /qr", " /qb+", " /qb", " /qb-", " /qn+", " /qn"};
    if (uiLevel_ >= 0 && uiLevel_ <= kUiSilent) command += kSwitches[uiLevel_];
}

void CSetupCommandLine::AppendLogSwitch(std::string& command) const {
    // "/lv* log.txt" stored as options "v*" and file "log.txt" goes out as " /Lv* log.txt".
    if (log_) command += " /L" + logOptions_ + " " + logFile_;
}

void CSetupCommandLine::AppendMifSwitch(std::string& command) const {
    if (mif_) command += " /m " + mifFile_;
}

void CSetupCommandLine::AppendOtherArguments(std::string& command) const {
    for (const auto& argument : otherArguments_) command += " " + argument;
}

void CSetupCommandLine::AppendProperties(std::string& command) const {
    for (const auto& property : properties_) command += " " + property;
}

void CSetupCommandLine::AppendMsiexecOptions(std::string& command, bool withUiLevel) const {
    if (withUiLevel) AppendUiLevel(command);
    AppendLogSwitch(command);
    AppendMifSwitch(command);
    AppendOtherArguments(command);
    AppendProperties(command);
}

void CSetupCommandLine::AppendCopyState(std::string& command) const {
    if (copyState_ == kCopyCopied) command += " /~";
    if (copyState_ == kCopyFailed) command += " /~-";
}

bool IsSetupTempCopy(std::string_view folder, std::string_view tempFolder) {
    const auto normal = [](std::string_view path) {
        std::string text(path);
        for (char& c : text)
            if (c == '/') c = '\\';
        return text;
    };
    if (folder.empty() || tempFolder.empty()) return false;
    std::string temp = normal(tempFolder);
    // One side gains a final separator and the other loses one: "C:\Temp" becomes "C:\Temp\" (8
    // characters) and "C:\Temp\ODSK12ab\" becomes "C:\Temp\ODSK12ab" (16), which is 8 plus the
    // name's 8.
    if (temp.back() != '\\') temp += '\\';
    std::string copy = normal(folder);
    if (copy.back() == '\\') copy.pop_back();
    constexpr std::size_t kNameLength = 8;  // "ODSK" and four hexadecimal digits
    // Only an exact length passes, so a deeper folder or a longer name is refused.
    if (copy.size() != temp.size() + kNameLength) return false;
    if (!EqualsIgnoringCase(std::string_view(copy).substr(0, temp.size()), temp)) return false;
    const std::string_view name = std::string_view(copy).substr(temp.size());
    if (!EqualsIgnoringCase(name.substr(0, 4), "ODSK")) return false;
    for (char c : name.substr(4))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string ArgumentsOf(std::string_view processCommandLine) {
    std::string program;
    // The program word, quoted or not, is taken off the view, and the rest is returned unchanged.
    if (!ExtractToken(processCommandLine, program, ' ', true)) return {};
    return std::string(processCommandLine);
}
