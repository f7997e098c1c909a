/*
 * Implements IPropertyPage for a page that only shows a dialog. Activate makes the module's
 * template a modeless child of the site's window, Show and Move act on that window while it
 * exists, and Deactivate or the destructor ends it. GetPageInfo loads the caption and measures the
 * template by creating it briefly. SetObjects, Apply and IsPageDirty keep nothing, so the page
 * never reports a change.
 */
#include "property_page.h"

#include <string>

#include "com_module.h"

namespace win {

EmptyPropertyPage::EmptyPropertyPage(IUnknown* outer, int dialogId, int captionId)
    : ComObjectBase(outer), dialogId_(dialogId), captionId_(captionId) {}

// Deactivate ends the dialog, so a page released while still active takes its window down with it.
EmptyPropertyPage::~EmptyPropertyPage() { Deactivate(); }

HRESULT EmptyPropertyPage::queryInterfaceImpl(REFIID iid, void** out) {
    if (iid != IID_IPropertyPage) return E_NOINTERFACE;
    *out = static_cast<IPropertyPage*>(this);
    return S_OK;
}

STDMETHODIMP EmptyPropertyPage::SetPageSite(IPropertyPageSite* site) {
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

STDMETHODIMP EmptyPropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    // A second Activate with no Deactivate between them is refused, so one page never owns two
    // windows.
    if (dialog_.hwnd()) return E_UNEXPECTED;
    // A failed creation that leaves no last error is reported as a missing resource, so the caller
    // still gets a failure code.
    if (!dialog_.create(ComModule::instance(), dialogId_, parent)) return HRESULT_FROM_WIN32(::GetLastError() ? ::GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND);
    if (rect) Move(rect);
    return S_OK;
}

STDMETHODIMP EmptyPropertyPage::Deactivate() {
    dialog_.end(0);
    return S_OK;
}

STDMETHODIMP EmptyPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    wchar_t caption[128] = L"";
    const int n = ::LoadStringW(ComModule::instance(), captionId_, caption, 128);
    info->cb = sizeof *info;
    // When the string is missing, n is 0: the title is a one-character allocation holding an empty
    // string, which the caller frees with CoTaskMemFree.
    info->pszTitle = static_cast<LPOLESTR>(::CoTaskMemAlloc((n + 1) * sizeof(wchar_t)));
    if (!info->pszTitle) return E_OUTOFMEMORY;
    ::lstrcpynW(info->pszTitle, caption, n + 1);
    // The size is in pixels: the template's dialog units in its own font, as
    // the dialog comes out when made. A child template needs a parent to be
    // made at all, so it gets a hidden one for the measurement.
    const HRESULT hr = measureTemplate(&info->size);
    // The title is freed and nulled here, so a failed call leaves the caller nothing to free.
    if (FAILED(hr)) {
        ::CoTaskMemFree(info->pszTitle);
        info->pszTitle = nullptr;
        return hr;
    }
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT EmptyPropertyPage::measureTemplate(SIZE* size) const {
    // The zero-size popup is never shown and is destroyed below, whether or not the probe was
    // made.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!parent) return HRESULT_FROM_WIN32(::GetLastError() ? ::GetLastError() : ERROR_INVALID_WINDOW_HANDLE);
    ModelessDialog measured;
    HWND probe = measured.create(ComModule::instance(), dialogId_, parent);
    // The error is read right after creation, before end and DestroyWindow can overwrite it.
    const DWORD error = ::GetLastError();
    if (probe) {
        RECT r;
        ::GetWindowRect(probe, &r);
        *size = SIZE{r.right - r.left, r.bottom - r.top};
    }
    measured.end(0);
    ::DestroyWindow(parent);
    return probe ? S_OK : HRESULT_FROM_WIN32(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
}

STDMETHODIMP EmptyPropertyPage::SetObjects(ULONG, IUnknown**) { return S_OK; }

STDMETHODIMP EmptyPropertyPage::Show(UINT command) {
    // Before Activate or after Deactivate there is no window, and Show succeeds without doing
    // anything.
    if (dialog_.hwnd()) ::ShowWindow(dialog_.hwnd(), command);
    return S_OK;
}

STDMETHODIMP EmptyPropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (HWND page = dialog_.hwnd()) ::MoveWindow(page, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

}  // namespace win
