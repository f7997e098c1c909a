/*
 * A base class for a windowed ActiveX control. Control answers the OLE embedding, in-place
 * activation, drawing, persistence, type-information and connection-point interfaces. Painting,
 * window messages and members are left to hooks such as onDraw, onMessage and invokeMember. A
 * container sets the client site and activates the control through DoVerb, which queries the
 * in-place site and creates the child window; InPlaceDeactivate and Close destroy it again. Of the
 * control's own properties, the base handles only the back color, which Invoke serves and Load and
 * Save persist as two DWORDs. The free functions write and remove the registry keys of the
 * control, its property page and its type library.
 */
#include "control.h"

#include <olectl.h>

#include "com_module.h"
#include "dpi.h"
#include "hresult.h"
#include "registration.h"

namespace win {

namespace {

// The window class name used for every control window.
const wchar_t kWindowClass[] = L"KeepmarkControlWindow";
// High word 1, low word 0. Load checks only the high word, so a stream with any low word is
// accepted.
constexpr DWORD kPersistVersion = 0x00010000;

// HIMETRIC units are 0.01 mm, 2540 to the inch. For example, 100 pixels at 96 per inch gives
// MulDiv(100, 2540, 96) = 2646, after rounding 2645.83.
LONG PixelsToHimetric(LONG pixels, int perInch) { return ::MulDiv(pixels, 2540, perInch); }

}  // namespace

HRESULT RegisterControlKeys(const wchar_t* clsid, const std::wstring& modulePath, DWORD miscStatus,
                            int toolboxBitmap, const wchar_t* version) {
    // The writes stop at the first failure, and that result is returned.
    const std::wstring key = std::wstring(L"CLSID\\") + clsid;
    HRESULT hr = SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\Control", nullptr, L"");
    if (SUCCEEDED(hr)) hr = SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\MiscStatus", nullptr, L"0");
    // The value is written in decimal, so a miscStatus of 0x20 is stored as "32".
    if (SUCCEEDED(hr))
        hr = SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\MiscStatus\\1", nullptr, std::to_wstring(miscStatus));
    if (SUCCEEDED(hr))
        hr = SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\ToolboxBitmap32", nullptr,
                         modulePath + L", " + std::to_wstring(toolboxBitmap));
    if (SUCCEEDED(hr)) hr = SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\Version", nullptr, version);
    return hr;
}

Control::Control(IUnknown* outer, const ControlClass& cls)
    : ComObjectBase(outer),
      class_(cls),
      dispatch_(*cls.libid, cls.major, cls.minor, *cls.dispatchIid),
      events_(controllingUnknown(), this, *cls.eventsIid),
      backColor_(0x80000000 | COLOR_WINDOW) {}

Control::~Control() = default;  // the window member unbinds and destroys the window

HRESULT Control::queryInterfaceImpl(REFIID iid, void** out) {
    // IOleWindow is answered with the IOleInPlaceObject pointer, and IPersist with
    // IPersistStreamInit, since each derives from the former.
    if (iid == IID_IDispatch || iid == *class_.dispatchIid)
        *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IOleObject)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
        *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IOleControl)
        *out = static_cast<IOleControl*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2)
        *out = static_cast<IViewObject2*>(this);
    else if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
        *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        *out = static_cast<IProvideClassInfo2*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_ISpecifyPropertyPages && class_.propertyPage)
        *out = static_cast<ISpecifyPropertyPages*>(this);
    else
        return E_NOINTERFACE;
    return S_OK;
}

// --- IDispatch ---------------------------------------------------------------

STDMETHODIMP Control::GetTypeInfoCount(UINT* count) { return dispatch_.getTypeInfoCount(count); }

STDMETHODIMP Control::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) {
    return dispatch_.getTypeInfo(index, lcid, out);
}

STDMETHODIMP Control::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    return dispatch_.getIDsOfNames(riid, names, count, lcid, ids);
}

STDMETHODIMP Control::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO*, UINT*) {
    // IDispatch requires IID_NULL here.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A missing parameter block is treated as no arguments, so the helpers can always read cArgs.
    if (!params) params = &none;
    return Guard([&]() -> HRESULT {
        // The back color is served here; every other member id goes to invokeMember.
        if (id == DISPID_BACKCOLOR) {
            long value = static_cast<long>(backColor_);
            bool changed = false;
            const HRESULT hr = longProperty(flags, params, result, value, &changed);
            // The hook runs only after a successful put.
            if (SUCCEEDED(hr) && changed) {
                backColor_ = static_cast<OLE_COLOR>(value);
                onBackColorChanged();
            }
            return hr;
        }
        return invokeMember(id, flags, params, result);
    });
}

HRESULT Control::argLong(DISPPARAMS* params, UINT index, long* out) {
    if (index >= params->cArgs) return DISP_E_BADPARAMCOUNT;
    VARIANT tmp;
    ::VariantInit(&tmp);
    // Arguments arrive last to first.
    VARIANT* arg = &params->rgvarg[params->cArgs - 1 - index];
    HRESULT hr = ::VariantChangeType(&tmp, arg, 0, VT_I4);
    // Retries as unsigned so that values above LONG_MAX, such as OLE_COLOR system colors with the
    // high bit set, keep their bits in the long.
    if (FAILED(hr)) hr = ::VariantChangeType(&tmp, arg, 0, VT_UI4);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    *out = tmp.lVal;
    return S_OK;
}

HRESULT Control::argString(DISPPARAMS* params, UINT index, Bstr* out) {
    if (index >= params->cArgs) return DISP_E_BADPARAMCOUNT;
    VARIANT tmp;
    ::VariantInit(&tmp);
    if (FAILED(::VariantChangeType(&tmp, &params->rgvarg[params->cArgs - 1 - index], 0, VT_BSTR)))
        return DISP_E_TYPEMISMATCH;
    *out = Bstr::attach(tmp.bstrVal);
    return S_OK;
}

HRESULT Control::returnLong(VARIANT* result, long value) {
    if (!result) return S_OK;
    ::VariantClear(result);
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
}

HRESULT Control::returnString(VARIANT* result, const std::wstring& value) {
    if (!result) return S_OK;
    ::VariantClear(result);
    Bstr b(value);
    if (!b.valid()) return E_OUTOFMEMORY;
    result->vt = VT_BSTR;
    // Ownership passes to the variant, which the caller frees.
    result->bstrVal = b.detach();
    return S_OK;
}

HRESULT Control::longProperty(WORD flags, DISPPARAMS* params, VARIANT* result, long& value, bool* changed) {
    if (changed) *changed = false;
    if (isPut(flags)) {
        long v;
        const HRESULT hr = argLong(params, 0, &v);
        if (FAILED(hr)) return hr;
        value = v;
        // Every successful put marks the control modified, even when the value is unchanged.
        setModified();
        if (changed) *changed = true;
        return S_OK;
    }
    if (isGet(flags)) {
        // A get takes no arguments.
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        return returnLong(result, value);
    }
    return DISP_E_MEMBERNOTFOUND;
}

// --- ambient properties and helpers ---------------------------------------------

HRESULT Control::ambient(DISPID id, VARIANT* out) const {
    // Ambient properties are read as property gets on the client site's IDispatch; without a site
    // there are none.
    if (!site_) return E_FAIL;
    ComPtr<IDispatch> ambient;
    HRESULT hr = site_.queryInterface(IID_IDispatch, &ambient);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

bool Control::ambientUserMode() const {
    Variant v;
    // With no answer, the control assumes user mode rather than design mode.
    if (FAILED(ambient(DISPID_AMBIENT_USERMODE, v.put()))) return true;
    long value;
    return v.toLong(&value) ? value != 0 : true;
}

OLE_COLOR Control::ambientBackColor() const {
    Variant v;
    long value;
    if (SUCCEEDED(ambient(DISPID_AMBIENT_BACKCOLOR, v.put())) && v.toLong(&value))
        return static_cast<OLE_COLOR>(value);
    // Falls back to the default back color set in the constructor.
    return 0x80000000 | COLOR_WINDOW;
}

void Control::invalidate() {
    // A windowed control repaints itself; otherwise the view sink is told the content changed,
    // with lindex -1 for the whole view.
    if (hwnd())
        ::InvalidateRect(hwnd(), nullptr, FALSE);
    else if (viewSink_)
        viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

void Control::fire(DISPID id, std::vector<Variant> args) {
    // Events raised while frozen are dropped, not queued.
    if (frozen_ > 0) return;
    events_.fire(id, std::move(args));
}

// --- IOleObject ----------------------------------------------------------------

STDMETHODIMP Control::SetClientSite(IOleClientSite* site) {
    // The in-place site is forgotten so that the next activation queries the new site.
    site_ = ComPtr<IOleClientSite>(site);
    inPlaceSite_.reset();
    return S_OK;
}

STDMETHODIMP Control::GetClientSite(IOleClientSite** site) { return site_.copyTo(site); }

STDMETHODIMP Control::Close(DWORD) {
    // The control deactivates before the advise sinks hear of the close.
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP Control::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
    return Guard([&]() -> HRESULT {
        // A site passed with the verb is adopted only when none is set.
        if (site && !site_) SetClientSite(site);
        switch (verb) {
            case OLEIVERB_PRIMARY:
            case OLEIVERB_SHOW:
            case OLEIVERB_INPLACEACTIVATE:
                return inPlaceActivate(false, parent, rect);
            case OLEIVERB_UIACTIVATE:
                return inPlaceActivate(true, parent, rect);
            case OLEIVERB_HIDE:
                if (hwnd()) ::ShowWindow(hwnd(), SW_HIDE);
                return S_OK;
            default:
                // Unknown negative verbs are not implemented; unknown positive ones get the
                // invalid-verb success code.
                return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
        }
    });
}

HRESULT Control::inPlaceActivate(bool uiActivate, HWND parentHint, LPCRECT rectHint) {
    if (!site_) return E_UNEXPECTED;
    if (!inPlaceSite_) {
        // Queried once and kept until SetClientSite replaces the site.
        HRESULT hr = site_.queryInterface(IID_IOleInPlaceSite, &inPlaceSite_);
        if (FAILED(hr)) return hr;
    }
    if (!hwnd()) {
        // Only S_OK lets the control activate; S_FALSE refuses just like an error.
        if (inPlaceSite_->CanInPlaceActivate() != S_OK) return E_FAIL;
        inPlaceSite_->OnInPlaceActivate();
        HWND parent = parentHint;
        // The site's window replaces the caller's parent hint when the site provides one.
        inPlaceSite_->GetWindow(&parent);
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> doc;
        RECT pos{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof info;
        // The caller's rectangle is used only when the site cannot give its window context.
        if (FAILED(inPlaceSite_->GetWindowContext(frame.put(), doc.put(), &pos, &clip, &info)) && rectHint)
            pos = *rectHint;
        // The window is created only once per activation; later calls only add UI activation.
        if (!window_.create(ComModule::instance(), WindowClass{kWindowClass}, 0, L"",
                            WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, pos, parent))
            return HResultFromLastErrorOr(E_FAIL);
        onWindowCreated();
        ::ShowWindow(hwnd(), SW_SHOWNA);
    }
    // UI activation happens once: the site is told and the window gets the focus.
    if (uiActivate && !uiActive_) {
        uiActive_ = true;
        inPlaceSite_->OnUIActivate();
        ::SetFocus(hwnd());
    }
    return S_OK;
}

STDMETHODIMP Control::EnumVerbs(IEnumOLEVERB** out) { return ::OleRegEnumVerbs(*class_.clsid, out); }

STDMETHODIMP Control::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = *class_.clsid;
    return S_OK;
}

STDMETHODIMP Control::GetUserType(DWORD form, LPOLESTR* type) { return ::OleRegGetUserType(*class_.clsid, form, type); }

STDMETHODIMP Control::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // The extent is kept in HIMETRIC and covers only the content aspect.
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP Control::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP Control::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!adviseHolder_) {
        // The advise holder is created on the first Advise; before that, Unadvise reports no
        // connection.
        HRESULT hr = ::CreateOleAdviseHolder(adviseHolder_.put());
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP Control::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP Control::EnumAdvise(IEnumSTATDATA** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(out) : E_FAIL;
}

STDMETHODIMP Control::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = class_.miscStatus;
    return S_OK;
}

// --- in-place object -------------------------------------------------------------

STDMETHODIMP Control::GetWindow(HWND* out) {
    if (!out) return E_POINTER;
    *out = hwnd();
    // The out value is written even when there is no window, and E_FAIL is returned then.
    return hwnd() ? S_OK : E_FAIL;
}

STDMETHODIMP Control::InPlaceDeactivate() {
    // UI deactivation comes first, then the hook, then the window's destruction. The site hears of
    // the deactivation only if a window existed.
    UIDeactivate();
    if (hwnd()) {
        onWindowDestroying();
        window_.destroy();
        if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
    }
    return S_OK;
}

STDMETHODIMP Control::UIDeactivate() {
    if (uiActive_) {
        uiActive_ = false;
        if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    }
    return S_OK;
}

STDMETHODIMP Control::SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    // The window moves to the new rectangle, and the extent follows its size in HIMETRIC at the
    // screen's resolution.
    if (hwnd()) ::MoveWindow(hwnd(), pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
    extent_.cx = PixelsToHimetric(pos->right - pos->left, ScreenPixelsPerInch(LOGPIXELSX));
    extent_.cy = PixelsToHimetric(pos->bottom - pos->top, ScreenPixelsPerInch(LOGPIXELSY));
    return S_OK;
}

// --- IOleControl ---------------------------------------------------------------

STDMETHODIMP Control::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    // The control offers no keyboard accelerators.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP Control::OnAmbientPropertyChange(DISPID) {
    // Any ambient change causes a repaint.
    invalidate();
    return S_OK;
}

STDMETHODIMP Control::FreezeEvents(BOOL freeze) {
    // Each freeze adds one and each thaw removes one, never below zero. Events resume only after
    // as many thaws as freezes.
    frozen_ += freeze ? 1 : (frozen_ > 0 ? -1 : 0);
    return S_OK;
}

// --- IViewObject2 ----------------------------------------------------------------

STDMETHODIMP Control::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                           BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc) return E_INVALIDARG;
    return Guard([&] {
        RECT r{0, 0, 0, 0};
        // The container's bounds take precedence, then the client rectangle; with neither, onDraw
        // gets an empty rectangle.
        if (bounds)
            r = RECT{bounds->left, bounds->top, bounds->right, bounds->bottom};
        else if (hwnd())
            ::GetClientRect(hwnd(), &r);
        onDraw(dc, r);
        return S_OK;
    });
}

STDMETHODIMP Control::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // Only one view sink is kept, and each call replaces it.
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = ComPtr<IAdviseSink>(sink);
    return S_OK;
}

STDMETHODIMP Control::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) viewSink_.copyTo(sink);
    return S_OK;
}

STDMETHODIMP Control::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// --- persistence -----------------------------------------------------------------

STDMETHODIMP Control::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

STDMETHODIMP Control::InitNew() {
    // A new control takes its back color from the container's ambient color.
    backColor_ = ambientBackColor();
    initialised_ = true;
    modified_ = false;
    return S_OK;
}

STDMETHODIMP Control::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    DWORD data[2];
    ULONG read = 0;
    HRESULT hr = stream->Read(data, sizeof data, &read);
    if (FAILED(hr)) return hr;
    // Exactly eight bytes with a high version word of 1; 0x00010000 >> 16 gives 1.
    if (read != sizeof data || (data[0] >> 16) != 1) return E_FAIL;
    backColor_ = data[1];
    initialised_ = true;
    modified_ = false;
    invalidate();
    return S_OK;
}

STDMETHODIMP Control::Save(LPSTREAM stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    // The same two DWORDs that Load reads: the version, then the back color.
    const DWORD data[2] = {kPersistVersion, backColor_};
    ULONG written = 0;
    HRESULT hr = stream->Write(data, sizeof data, &written);
    if (FAILED(hr)) return hr;
    if (written != sizeof data) return STG_E_CANTSAVE;
    if (clearDirty) modified_ = false;
    return S_OK;
}

STDMETHODIMP Control::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    // Eight bytes: the version and the back color.
    size->QuadPart = 2 * sizeof(DWORD);
    return S_OK;
}

// --- class info, connection points, property pages ------------------------------

STDMETHODIMP Control::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&] {
        ComPtr<ITypeInfo> info;
        // The coclass is found in the type library that holds the dispatch interface.
        HRESULT hr = dispatch_.typeInfo(info.put());
        if (FAILED(hr)) return hr;
        ComPtr<ITypeLib> lib;
        UINT index = 0;
        hr = info->GetContainingTypeLib(lib.put(), &index);
        if (FAILED(hr)) return hr;
        return lib->GetTypeInfoOfGuid(*class_.clsid, out);
    });
}

STDMETHODIMP Control::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    // Only the default source interface is reported.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = *class_.eventsIid;
    return S_OK;
}

STDMETHODIMP Control::EnumConnectionPoints(IEnumConnectionPoints** out) {
    // The events interface is the only connection point.
    ConnectionPoint* points[] = {&events_};
    return win::EnumConnectionPoints(points, 1, out);
}

STDMETHODIMP Control::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    ConnectionPoint* points[] = {&events_};
    return win::FindConnectionPoint(points, 1, iid, out);
}

STDMETHODIMP Control::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // The count stays 0 until the allocation succeeds, and the caller frees pElems with
    // CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(::CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = *class_.propertyPage;
    pages->cElems = 1;
    return S_OK;
}

// --- the window ------------------------------------------------------------------

LRESULT Control::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // Keeps the object alive while a handler releases the last outside reference.
    ComPtr<IUnknown> hold(controllingUnknown());
    HWND hwnd = this->hwnd();
    LRESULT result = 0;
    // The subclass hook sees each message first and can handle it completely.
    if (onMessage(msg, wp, lp, &result)) return result;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            if (dc) {
                RECT client;
                ::GetClientRect(hwnd, &client);
                onDraw(dc, client);
            }
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // everything is drawn in WM_PAINT
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The container's control site is told when the control gains or loses the focus.
            if (site_) {
                ComPtr<IOleControlSite> controlSite;
                if (SUCCEEDED(site_.queryInterface(IID_IOleControlSite, &controlSite)))
                    controlSite->OnFocus(msg == WM_SETFOCUS);
            }
            return 0;
        case WM_MOUSEACTIVATE:
            // A click activates the control's window.
            return MA_ACTIVATE;
    }
    // Any message not handled here goes to the window's default processing.
    return window_.defaultMessage(msg, wp, lp);
}

}  // namespace win

namespace win {

// Registration runs in order: the type library, the class keys, the control keys, then the
// property page. It stops at the first failure and reports any failure as SELFREG_E_CLASS.
HRESULT RegisterControlModule(const ControlModule& m) {
    return Guard([&] {
        const std::wstring path = ComModule::path();
        if (path.empty()) return SELFREG_E_CLASS;
        HRESULT hr = RegisterTypeLibResource(path, 1);
        if (SUCCEEDED(hr)) hr = RegisterClassKeys(*m.control, path);
        if (SUCCEEDED(hr)) hr = RegisterControlKeys(m.control->clsid, path, m.miscStatus, m.toolboxBitmap, m.version);
        if (SUCCEEDED(hr)) hr = RegisterClassKeys(*m.propertyPage, path);
        return SUCCEEDED(hr) ? S_OK : SELFREG_E_CLASS;
    });
}

HRESULT UnregisterControlModule(const ControlModule& m) {
    return Guard([&] {
        // All three removals are attempted. The first failure, in this order, is returned.
        const HRESULT hr = UnregisterClassKeys(*m.control);
        const HRESULT hr2 = UnregisterClassKeys(*m.propertyPage);
        const HRESULT hr3 = UnregisterTypeLibResource(ComModule::path(), 1);
        if (FAILED(hr)) return hr;
        return FAILED(hr2) ? hr2 : hr3;
    });
}

}  // namespace win
