// A helper of the install test, run in the test's prefix:
//   install_probe create CLSID [IID]   creates the class in process (asking
//                                      for IID when given); exit 0 or the HRESULT
//   install_probe mutex NAME COMMAND   holds the named mutex while COMMAND
//                                      runs; exits with COMMAND's exit code
//   install_probe advise CLSID         asks the object's TAdvise (dispid 1,
//                                      through IDispatch) for the class that
//                                      acts on an advise; prints it, exit 0
//                                      when it names one
//   install_probe text CLASS ID        prints the text of control ID of the
//                                      top window of class CLASS, as UTF-8
//                                      (what a user reads, in any language);
//                                      exit 0 when there is one
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const char* text) {
    wchar_t buffer[512] = {};
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, 512);
    return buffer;
}

int Create(const char* clsidText, const char* iidText) {
    CLSID clsid{};
    IID iid = IID_IUnknown;
    if (FAILED(::CLSIDFromString(Wide(clsidText).c_str(), &clsid))) return 2;
    if (iidText && FAILED(::IIDFromString(Wide(iidText).c_str(), &iid))) return 2;
    ::CoInitialize(nullptr);
    IUnknown* object = nullptr;
    const HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&object));
    if (object) object->Release();
    ::CoUninitialize();
    std::printf("create %s: 0x%08lX\n", clsidText, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : static_cast<int>(hr);
}

int Advise(const char* clsidText) {
    CLSID clsid{};
    if (FAILED(::CLSIDFromString(Wide(clsidText).c_str(), &clsid))) return 2;
    ::CoInitialize(nullptr);
    IDispatch* object = nullptr;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&object));
    BSTR advise = nullptr;
    if (SUCCEEDED(hr)) {
        BSTR all = ::SysAllocString(L"");
        VARIANTARG args[2];  // in reverse order: [out] BSTR*, then [in] BSTR
        ::VariantInit(&args[0]);
        args[0].vt = VT_BSTR | VT_BYREF;
        args[0].pbstrVal = &advise;
        ::VariantInit(&args[1]);
        args[1].vt = VT_BSTR;
        args[1].bstrVal = all;
        DISPPARAMS params{args, nullptr, 2, 0};
        hr = object->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        ::SysFreeString(all);
        object->Release();
    }
    const bool named = SUCCEEDED(hr) && advise && ::SysStringLen(advise) > 0;
    std::printf("advise %s: 0x%08lX \"%ls\"\n", clsidText, static_cast<unsigned long>(hr), advise ? advise : L"");
    ::SysFreeString(advise);
    ::CoUninitialize();
    return named ? 0 : 1;
}

int HoldMutex(const char* name, const char* command) {
    HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name);
    if (!mutex) return 3;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string line = command;
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 4;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    ::CloseHandle(mutex);
    return static_cast<int>(code);
}

int ControlText(const char* windowClass, const char* id) {
    HWND window = ::FindWindowA(windowClass, nullptr);
    HWND control = window ? ::GetDlgItem(window, std::atoi(id)) : nullptr;
    if (!control) return 1;
    wchar_t text[512] = {};
    ::SendMessageW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    char utf8[2048] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "create" && argc > 2) return Create(argv[2], argc > 3 ? argv[3] : nullptr);
    if (verb == "mutex" && argc > 3) return HoldMutex(argv[2], argv[3]);
    if (verb == "advise" && argc > 2) return Advise(argv[2]);
    if (verb == "text" && argc > 3) return ControlText(argv[2], argv[3]);
    std::fprintf(stderr, "usage: install_probe create CLSID [IID] | mutex NAME COMMAND | advise CLSID | text CLASS ID\n");
    return 2;
}
