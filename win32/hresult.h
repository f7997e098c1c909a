// HRESULT helpers, the exception barrier every COM method, window procedure,
// callback and export goes through, and the screen's DPI.
#pragma once
#include <windows.h>

#include <exception>
#include <new>

namespace win {

// HRESULT_FROM_WIN32 of the thread's last error; S_OK when there is none.
inline HRESULT HResultFromLastError() { return HRESULT_FROM_WIN32(::GetLastError()); }

// The same, but never a success: for calls that failed without setting an error.
inline HRESULT HResultFromLastErrorOr(HRESULT fallback) {
    const DWORD error = ::GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : fallback;
}

// Where a module with a log writes the exceptions its barriers swallow. Each
// module (DLL or program) links the layer on its own, so each has its own hook.
using ExceptionLog = void (*)(const char* what);
inline ExceptionLog& ModuleExceptionLog() {
    static ExceptionLog log = nullptr;
    return log;
}
inline void SetModuleExceptionLog(ExceptionLog log) { ModuleExceptionLog() = log; }

// Tells the log (the one given, else the module's) about an exception that a
// barrier swallowed; call only from inside a catch block.
inline void ReportSwallowedException(ExceptionLog log = nullptr) noexcept {
    if (!log) log = ModuleExceptionLog();
    if (!log) return;
    try {
        throw;
    } catch (const std::exception& e) {
        log(e.what());
    } catch (...) {
        log("unknown exception");
    }
}

// Runs body and turns any C++ exception into an HRESULT, so none crosses a COM
// boundary. The exception leaves a line in the log, when there is one.
template <class Body>
HRESULT Guard(Body&& body, ExceptionLog log = nullptr) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        ReportSwallowedException(log);
        return E_OUTOFMEMORY;
    } catch (...) {
        ReportSwallowedException(log);
        return E_UNEXPECTED;
    }
}

}  // namespace win
