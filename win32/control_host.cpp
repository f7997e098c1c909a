/*
 * Hosts one in-process ActiveX control inside a parent window, usually a dialog, with a
 * ControlSite serving as the control's client site, in-place site, frame, control site, container
 * and ambient-property dispatch. create builds the site and adds the host to the thread's list. It
 * then creates the object, initialises it in the order its MiscStatus asks for, connects its
 * default event source through a SiteEventRelay, sets its extent and in-place activates it.
 * destroy undoes these steps and detaches the site and relay, so calls the control makes later
 * find no host. Events reach the host's handler through onEvent, and get, put and call wrap
 * IDispatch::Invoke on the control.
 */
#include "control_host.h"

#include <olectl.h>

#include <algorithm>

#include "dpi.h"
#include "enumerator.h"
#include "hresult.h"

namespace win {

namespace {

// Every host of this thread, for IOleContainer::EnumObjects.
thread_local std::vector<ControlHost*> t_hosts;

// Reference counting on the IUnknown* items of the enumerator that EnumObjects hands out.
struct UnknownTraits {
    static REFIID iid() { return IID_IEnumUnknown; }
    static void addRef(IUnknown*& p) { p->AddRef(); }
    static void release(IUnknown*& p) { p->Release(); }
};
using UnknownEnumerator = Enumerator<IEnumUnknown, IUnknown*, UnknownTraits>;

// Receives a control's events and hands them to the host by dispid.
class SiteEventRelay final : public IDispatch {
public:
    // site_ is held without a reference; ControlHost::destroy calls detach, so events that arrive
    // after teardown are dropped. iid is the control's event dispinterface.
    SiteEventRelay(ControlSite* site, REFIID iid) : site_(site), iid_(iid) {}
    void detach() { site_ = nullptr; }

    // Besides IDispatch, the relay answers the event dispinterface's iid, so a connection point
    // that queries its sink for that interface accepts it.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = ::InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // No type information is offered; events are told apart only by dispid.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    ControlSite* site_;
    IID iid_;
    // Starts at 1 so the object returned by new already owns one reference, which connectEvents
    // hands to sink_ through attach.
    volatile LONG refs_ = 1;
};

}  // namespace

// The site of one hosted control: client site, in-place site and frame,
// control site, ambient properties and container.
class ControlSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IOleControlSite,
                          public IOleContainer,
                          public IDispatch {
public:
    // host_ is not owned. After detach, the methods that need the host return E_FAIL, S_FALSE or
    // DISP_E_MEMBERNOTFOUND, or an empty list.
    explicit ControlSite(ControlHost* host) : host_(host) {}
    void detach() { host_ = nullptr; }
    ControlHost* host() const { return host_; }

    // One object serves every site interface. IOleWindow is reached through IOleInPlaceSite and
    // IOleInPlaceUIWindow through IOleInPlaceFrame, and both share the single GetWindow below.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IID_IOleControlSite)
            *out = static_cast<IOleControlSite*>(this);
        else if (iid == IID_IOleContainer || iid == IID_IParseDisplayName)
            *out = static_cast<IOleContainer*>(this);
        else if (iid == IID_IDispatch)
            *out = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = ::InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    // The site is its own container, so EnumObjects below answers for it.
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (!out) return E_POINTER;
        *out = static_cast<IOleContainer*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* out) override {
        // Reports the parent window, or fails with E_FAIL once detached or when the parent is
        // null.
        if (!out) return E_POINTER;
        *out = host_ ? host_->parent_ : nullptr;
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return host_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // *frame is set to this site with an added reference before the host check, so the caller
    // holds that reference even when E_FAIL follows. Position and clip are both the host's
    // rectangle, and the frame window is the parent's top-level ancestor.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *doc = nullptr;
        if (!host_) return E_FAIL;
        *pos = host_->rect_;
        *clip = host_->rect_;
        info->cb = sizeof *info;
        info->fMDIApp = FALSE;
        info->hwndFrame = ::GetAncestor(host_->parent_, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    // The control asks to be moved. The host agrees by calling move, which stores the rectangle
    // and passes it back through SetObjectRects.
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        if (!rect) return E_POINTER;
        return host_ ? host_->move(*rect) : E_FAIL;
    }

    // IOleInPlaceUIWindow, IOleInPlaceFrame: a dialog has no tool space or menus.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    // Keeps the control's active object; a null object clears it.
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        active_ = ComPtr<IOleInPlaceActiveObject>(object);
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    // HIMETRIC counts 2540 units per inch. At 96 dpi, 2540 HIMETRIC gives 96.0 container units and
    // 1270 gives 48.0. In the other direction, 10 units gives 264.58, which the cast truncates to
    // 264.
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
        if (!himetric || !container) return E_POINTER;
        const int dx = ScreenPixelsPerInch(LOGPIXELSX), dy = ScreenPixelsPerInch(LOGPIXELSY);
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = static_cast<float>(himetric->x) * dx / 2540.0f;
            container->y = static_cast<float>(himetric->y) * dy / 2540.0f;
        } else {
            himetric->x = static_cast<LONG>(container->x * 2540.0f / dx);
            himetric->y = static_cast<LONG>(container->y * 2540.0f / dy);
        }
        return S_OK;
    }
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

    // IParseDisplayName, IOleContainer
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    // Lists the objects of every host on this thread that shares this host's parent, this one
    // included. A detached site lists nothing.
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Guard([&] {
            std::vector<IUnknown*> items;
            if (host_)
                for (ControlHost* h : ControlHost::hostsIn(host_->parent_))
                    if (h->object_) items.push_back(h->object_.get());
            *out = UnknownEnumerator::create(std::move(items));
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    }
    STDMETHODIMP LockContainer(BOOL) override { return S_OK; }

    // IDispatch: the ambient properties.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Only property gets are answered. Other flags, a detached site or an unlisted dispid give
    // DISP_E_MEMBERNOTFOUND.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        if (!host_) return DISP_E_MEMBERNOTFOUND;
        ::VariantInit(result);
        const Ambient& a = host_->ambient_;
        switch (id) {
            case DISPID_AMBIENT_USERMODE:
                result->vt = VT_BOOL;
                result->boolVal = a.userMode ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            case DISPID_AMBIENT_BACKCOLOR:
            case DISPID_AMBIENT_FORECOLOR:
                result->vt = VT_I4;
                // The OLE_COLOR is passed as the bit pattern of a LONG.
                result->lVal = static_cast<LONG>(id == DISPID_AMBIENT_BACKCOLOR ? a.backColor : a.foreColor);
                return S_OK;
            case DISPID_AMBIENT_FONT:
                // The font object stays cached in the host. The extra reference belongs to the
                // VARIANT, which the caller clears.
                return Guard([&] {
                    IDispatch* font = host_->fontDispatch();
                    if (!font) return DISP_E_MEMBERNOTFOUND;
                    font->AddRef();
                    result->vt = VT_DISPATCH;
                    result->pdispVal = font;
                    return S_OK;
                });
            case DISPID_AMBIENT_LOCALEID:
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(::GetUserDefaultLCID());
                return S_OK;
            // The display name is an allocated empty BSTR, not a null one.
            case DISPID_AMBIENT_DISPLAYNAME:
                result->vt = VT_BSTR;
                result->bstrVal = ::SysAllocString(L"");
                return result->bstrVal ? S_OK : E_OUTOFMEMORY;
            case DISPID_AMBIENT_MESSAGEREFLECT:
            case DISPID_AMBIENT_SHOWGRABHANDLES:
            case DISPID_AMBIENT_SHOWHATCHING:
            case DISPID_AMBIENT_UIDEAD:
            case DISPID_AMBIENT_SUPPORTSMNEMONICS:
                result->vt = VT_BOOL;
                result->boolVal = VARIANT_FALSE;
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    // Returns the pointer without adding a reference. It stays valid only while active_ holds it.
    IOleInPlaceActiveObject* activeObject() const { return active_.get(); }

private:
    ControlHost* host_;
    ComPtr<IOleInPlaceActiveObject> active_;
    volatile LONG refs_ = 1;
};

namespace {

// Null params are replaced by an empty DISPPARAMS, so the handler always receives a reference. The
// result is S_OK whether or not a host is attached.
STDMETHODIMP SiteEventRelay::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return Guard([&] {
        if (site_ && site_->host()) site_->host()->onEvent(id, params ? *params : none);
        return S_OK;
    });
}

}  // namespace

// Releases the control and site just as an explicit destroy would.
ControlHost::~ControlHost() { destroy(); }

// Filters the thread's host list by parent, so only hosts created on the calling thread are found.
std::vector<ControlHost*> ControlHost::hostsIn(HWND parent) {
    std::vector<ControlHost*> result;
    for (ControlHost* h : t_hosts)
        if (h->parent_ == parent) result.push_back(h);
    return result;
}

// The placeholder's screen rectangle is mapped into the dialog's client coordinates. The window
// before it in z-order is read before the placeholder is destroyed; placing the new window after
// that one keeps the placeholder's tab position, and with no predecessor the window goes to the
// top.
HRESULT ControlHost::createInDialog(HWND dialog, int itemId, REFCLSID clsid, const Ambient& ambient) {
    HWND placeholder = ::GetDlgItem(dialog, itemId);
    if (!placeholder) return HRESULT_FROM_WIN32(ERROR_CONTROL_ID_NOT_FOUND);
    RECT r;
    ::GetWindowRect(placeholder, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    // The placeholder's place in the tab order goes to the control.
    HWND before = ::GetWindow(placeholder, GW_HWNDPREV);
    // The placeholder is destroyed only after create succeeds; on failure it stays in the dialog.
    const HRESULT hr = create(dialog, r, itemId, clsid, ambient);
    if (FAILED(hr)) return hr;
    ::DestroyWindow(placeholder);
    if (HWND own = window()) {
        ::SetWindowLongPtrW(own, GWLP_ID, itemId);
        ::SetWindowPos(own, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return S_OK;
}

// destroy runs first, so reusing a host releases its previous control. The host joins t_hosts
// before the object exists, so EnumObjects calls made during activation already see it. Each
// failure path calls destroy to undo the partial setup.
HRESULT ControlHost::create(HWND parent, const RECT& rect, int id, REFCLSID clsid, const Ambient& ambient) {
    destroy();
    return Guard([&]() -> HRESULT {
        parent_ = parent;
        rect_ = rect;
        ambient_ = ambient;
        site_ = new ControlSite(this);
        t_hosts.push_back(this);

        HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object_.putVoid());
        if (FAILED(hr)) {
            destroy();
            return hr;
        }
        // The GetMiscStatus result is not checked; on failure misc stays 0. With
        // OLEMISC_SETCLIENTSITEFIRST the site is given before InitNew, so the control can read
        // ambient properties while initialising. Otherwise the site is given after InitNew.
        DWORD misc = 0;
        object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
        IOleClientSite* clientSite = static_cast<IOleClientSite*>(site_);
        if (misc & OLEMISC_SETCLIENTSITEFIRST) object_->SetClientSite(clientSite);
        ComPtr<IPersistStreamInit> persist;
        if (SUCCEEDED(object_.queryInterface(IID_IPersistStreamInit, &persist))) persist->InitNew();
        if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object_->SetClientSite(clientSite);
        // Failures here are not fatal. Without IDispatch, get, put and call return E_UNEXPECTED,
        // and without events the handler is simply never called.
        object_.queryInterface(IID_IDispatch, &dispatch_);
        connectEvents();

        // Converts pixels to HIMETRIC with MulDiv rounding: 200 pixels at 96 dpi gives 508000 / 96
        // = 5291.67, which rounds to 5292.
        SIZEL extent{::MulDiv(rect.right - rect.left, 2540, ScreenPixelsPerInch(LOGPIXELSX)),
                     ::MulDiv(rect.bottom - rect.top, 2540, ScreenPixelsPerInch(LOGPIXELSY))};
        object_->SetExtent(DVASPECT_CONTENT, &extent);
        RECT r = rect;
        // In-place activation gives the control its window under parent. That window then gets the
        // requested id, so the parent can find it like any child control.
        hr = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, parent, &r);
        if (FAILED(hr)) {
            destroy();
            return hr;
        }
        if (HWND own = window()) ::SetWindowLongPtrW(own, GWLP_ID, id);
        return S_OK;
    });
}

// Prefers the default source dispinterface from IProvideClassInfo2. Without it, the first
// connection point the control lists is taken, and its interface becomes the iid the relay
// answers.
HRESULT ControlHost::connectEvents() {
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = object_.queryInterface(IID_IConnectionPointContainer, &container);
    if (FAILED(hr)) return hr;
    IID events = IID_NULL;
    ComPtr<IProvideClassInfo2> info;
    if (SUCCEEDED(object_.queryInterface(IID_IProvideClassInfo2, &info)))
        info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events);
    if (events != IID_NULL) {
        hr = container->FindConnectionPoint(events, point_.put());
    } else {
        // No class info: the first connection point is the default source.
        ComPtr<IEnumConnectionPoints> points;
        hr = container->EnumConnectionPoints(points.put());
        if (SUCCEEDED(hr)) {
            ULONG fetched = 0;
            // Next returns S_FALSE when the control has no connection points, and that case is
            // turned into E_FAIL.
            hr = points->Next(1, point_.put(), &fetched);
            if (hr == S_OK && point_) point_->GetConnectionInterface(&events);
            else hr = E_FAIL;
        }
    }
    if (FAILED(hr) || !point_) {
        point_.reset();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The relay receives the raw site pointer; destroy detaches it before releasing, so late
    // events go nowhere.
    SiteEventRelay* sink = new SiteEventRelay(site_, events);
    sink_ = ComPtr<IDispatch>::attach(sink);
    // cookie_ is kept for the Unadvise in destroy.
    hr = point_->Advise(sink_.get(), &cookie_);
    if (FAILED(hr)) {
        sink_.reset();
        point_.reset();
    }
    return hr;
}

// Unadvises first so no further events are sent, then detaches the relay in case the connection
// point still holds it. The control is deactivated, closed and cut from its site before the host's
// pointers are released. A second call finds every pointer already reset and only repeats the
// erase.
void ControlHost::destroy() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
    point_.reset();
    cookie_ = 0;
    if (sink_) static_cast<SiteEventRelay*>(sink_.get())->detach();
    sink_.reset();
    if (object_) {
        ComPtr<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(object_.queryInterface(IID_IOleInPlaceObject, &inPlace))) inPlace->InPlaceDeactivate();
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
    }
    dispatch_.reset();
    object_.reset();
    font_.reset();
    if (site_) {
        site_->detach();
        // This drops the reference that new ControlSite created. The control may still hold
        // others, so a detached site can outlive the host.
        site_->Release();
        site_ = nullptr;
    }
    t_hosts.erase(std::remove(t_hosts.begin(), t_hosts.end(), this), t_hosts.end());
}

// Null when no control exists, when it lacks IOleInPlaceObject, or when it reports no window.
HWND ControlHost::window() const {
    if (!object_) return nullptr;
    ComPtr<IOleInPlaceObject> inPlace;
    if (FAILED(object_.queryInterface(IID_IOleInPlaceObject, &inPlace))) return nullptr;
    HWND hwnd = nullptr;
    return SUCCEEDED(inPlace->GetWindow(&hwnd)) ? hwnd : nullptr;
}

void ControlHost::onEvent(DISPID id, DISPPARAMS& params) {
    if (handler_) handler_(id, params);
}

// A property get with no arguments; the control's HRESULT is returned unchanged.
HRESULT ControlHost::get(DISPID id, Variant* value) {
    if (!dispatch_) return E_UNEXPECTED;
    if (!value) return E_POINTER;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value->put(), nullptr,
                             nullptr);
}

// A property put must name its single argument DISPID_PROPERTYPUT. The value is copied because
// DISPPARAMS takes non-const VARIANTARG pointers.
HRESULT ControlHost::put(DISPID id, const Variant& value) {
    if (!dispatch_) return E_UNEXPECTED;
    Variant copy(value);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{copy.get(), &named, 1, 1};
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                             nullptr);
}

// Callers pass arguments in natural order, but IDispatch expects them last to first, so call(id,
// {a, b}) sends rgvarg = {b, a}. The static_assert lets the vector's storage serve as the
// VARIANTARG array. When result is null, the return value goes to a local that is then discarded.
HRESULT ControlHost::call(DISPID id, std::vector<Variant> args, Variant* result) {
    if (!dispatch_) return E_UNEXPECTED;
    std::reverse(args.begin(), args.end());
    static_assert(sizeof(Variant) == sizeof(VARIANT), "Variant must be a bare VARIANT");
    DISPPARAMS params{args.empty() ? nullptr : reinterpret_cast<VARIANTARG*>(args.data()), nullptr,
                      static_cast<UINT>(args.size()), 0};
    Variant ignored;
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             result ? result->put() : ignored.put(), nullptr, nullptr);
}

// Returns DISP_E_TYPEMISMATCH when the returned value does not convert to long.
HRESULT ControlHost::getLong(DISPID id, long* value) {
    if (!value) return E_POINTER;
    Variant v;
    HRESULT hr = get(id, &v);
    if (FAILED(hr)) return hr;
    return v.toLong(value) ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT ControlHost::getString(DISPID id, std::wstring* value) {
    if (!value) return E_POINTER;
    Variant v;
    HRESULT hr = get(id, &v);
    if (FAILED(hr)) return hr;
    *value = v.toString();
    return S_OK;
}

// The new value is stored even when notification fails. The control reads it back through the
// site's Invoke.
HRESULT ControlHost::setUserMode(bool userMode) {
    ambient_.userMode = userMode;
    ComPtr<IOleControl> control;
    HRESULT hr = object_.queryInterface(IID_IOleControl, &control);
    return SUCCEEDED(hr) ? control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE) : hr;
}

HRESULT ControlHost::setAmbientBackColor(OLE_COLOR color) {
    ambient_.backColor = color;
    ComPtr<IOleControl> control;
    HRESULT hr = object_.queryInterface(IID_IOleControl, &control);
    return SUCCEEDED(hr) ? control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR) : hr;
}

// Draws the whole content (lindex -1) with no target device; bounds are in the units of dc.
HRESULT ControlHost::draw(HDC dc, const RECT& bounds) {
    ComPtr<IViewObject> view;
    HRESULT hr = object_.queryInterface(IID_IViewObject, &view);
    if (FAILED(hr)) return hr;
    RECTL r{bounds.left, bounds.top, bounds.right, bounds.bottom};
    return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &r, nullptr, nullptr, 0);
}

// rect_ is stored first, so a later GetWindowContext reports the new place. The same rectangle
// serves as both position and clip.
HRESULT ControlHost::move(const RECT& rect) {
    rect_ = rect;
    ComPtr<IOleInPlaceObject> inPlace;
    HRESULT hr = object_.queryInterface(IID_IOleInPlaceObject, &inPlace);
    return SUCCEEDED(hr) ? inPlace->SetObjectRects(&rect_, &rect_) : hr;
}

// True only when the control returns S_OK, meaning it consumed the message.
bool ControlHost::translateAccelerator(MSG* msg) {
    ComPtr<IOleInPlaceActiveObject> active;
    if (FAILED(object_.queryInterface(IID_IOleInPlaceActiveObject, &active))) return false;
    return active->TranslateAccelerator(msg) == S_OK;
}

// The font is built once and cached in font_ until destroy. Its source is, in order, the ambient
// font, the parent's WM_GETFONT, then DEFAULT_GUI_FONT. The height is taken as absolute and turned
// into points times 10000: lfHeight -16 at 96 dpi gives MulDiv(16, 720000, 96) = 120000, which is
// 12 pt. The pointer is returned without an added reference.
IDispatch* ControlHost::fontDispatch() {
    if (font_) return font_.get();
    HFONT font = ambient_.font;
    if (!font && parent_) font = reinterpret_cast<HFONT>(::SendMessageW(parent_, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf{};
    if (!::GetObjectW(font, sizeof lf, &lf)) return nullptr;
    const int dpi = ScreenPixelsPerInch(LOGPIXELSY);
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.lpstrName = lf.lfFaceName;
    const LONG height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    desc.cySize.int64 = static_cast<LONGLONG>(::MulDiv(height, 72 * 10000, dpi));  // points, fixed point
    desc.sWeight = static_cast<SHORT>(lf.lfWeight);
    desc.sCharset = lf.lfCharSet;
    desc.fItalic = lf.lfItalic;
    desc.fUnderline = lf.lfUnderline;
    desc.fStrikethrough = lf.lfStrikeOut;
    if (FAILED(::OleCreateFontIndirect(&desc, IID_IDispatch, font_.putVoid()))) return nullptr;
    return font_.get();
}

}  // namespace win
