// The COM layer end to end: the probe server registered by regsvr32, created
// through COM, called through its vtable and IDispatch, raising events.
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "probe.h"
#include "tests/support/win_test_support.h"
#include "win32/bstr.h"
#include "win32/com_ptr.h"
#include "win32/event_sink.h"
#include "win32/handle.h"
#include "win32/registration.h"
#include "win32/sync.h"

using win::Bstr;
using win::ComPtr;

namespace {

// The probe class's key under HKEY_CLASSES_ROOT; the unregister test reads its ThreadingModel and
// checks that the key disappears.
const wchar_t kClsidKey[] = L"CLSID\\{2D83C12C-A64C-4ACE-AC26-B00EB43B3374}";

// One received event: its two arguments and the thread it arrived on, which tells FireHere from
// FireFromWorker.
struct Ping {
    long n;
    std::wstring text;
    DWORD thread;
};

// Records every Ping it receives, on whatever thread it comes.
class Sink final : public win::EventSink {
public:
    Sink() : win::EventSink(DIID__IProbeEvents) {}
    // Only DISPID 1, called as a method with two arguments, is recorded; argument(p, 0) is the
    // first in the event's own order, so n comes from it and text from the second.
    void onEvent(DISPID id, WORD flags, const DISPPARAMS& p) override {
        if (id != 1 || flags != DISPATCH_METHOD || p.cArgs != 2) return;
        // The lock is needed because worker-thread events push here while the test thread calls
        // count().
        win::ScopedLock lock(mutex);
        pings.push_back({argument(p, 0).lVal, argument(p, 1).bstrVal, ::GetCurrentThreadId()});
    }
    size_t count() {
        win::ScopedLock lock(mutex);
        return pings.size();
    }

    win::CriticalSection mutex;
    std::vector<Ping> pings;
};

// An outer object for aggregation: counts its own references.
class Outer final : public IUnknown {
public:
    // Returns itself for IUnknown and forwards every other IID to the inner object, so queries
    // through the outer identity reach the probe's interfaces.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    // Plain counters that never delete: the object lives on the test's stack, and the starting 1
    // is that owner's reference.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

using kmtest::PumpUntil;

class ComLayer : public ::testing::Test {
protected:
    // Each test runs in its own single-threaded apartment, closed again in TearDown.
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr)); }
    void TearDown() override { ::CoUninitialize(); }

    // EXPECT is used here because ASSERT cannot be used in a function that returns a value; a
    // failure leaves probe empty and is still reported.
    ComPtr<IProbe> create() {
        ComPtr<IProbe> probe;
        EXPECT_HRESULT_SUCCEEDED(
            ::CoCreateInstance(CLSID_Probe, nullptr, CLSCTX_INPROC_SERVER, IID_IProbe, probe.putVoid()));
        return probe;
    }
};

TEST_F(ComLayer, CreatedByProgIdAndCalledThroughVtable) {
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(::CLSIDFromProgID(L"KeepmarkTest.Probe", &clsid));  // through CurVer
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Probe));
    ComPtr<IProbe> probe = create();
    ASSERT_TRUE(probe);
    long sum = 0;
    EXPECT_HRESULT_SUCCEEDED(probe->Add(40, 2, &sum));
    EXPECT_EQ(42, sum);
    Bstr copy;
    // A non-ASCII string shows that Echo returns the UTF-16 text unchanged through a BSTR.
    Bstr text(L"Grüße");
    EXPECT_HRESULT_SUCCEEDED(probe->Echo(text.get(), copy.put()));
    EXPECT_EQ(std::wstring(L"Grüße"), copy.str());
}

TEST_F(ComLayer, DispatchGoesThroughTheTypeLibrary) {
    ComPtr<IProbe> probe = create();
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(probe.queryInterface(IID_IDispatch, &dispatch));
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID id = 0;
    ASSERT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(1, id);
    // DISPPARAMS lists arguments last to first, so args[0] is b = 5 and args[1] is a = 7, and Add
    // returns 12.
    win::Variant args[2] = {win::Variant(5L), win::Variant(7L)};  // b, a
    DISPPARAMS params{reinterpret_cast<VARIANTARG*>(args), nullptr, 2, 0};
    win::Variant result;
    ASSERT_HRESULT_SUCCEEDED(
        dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr));
    long sum = 0;
    ASSERT_TRUE(result.toLong(&sum));
    EXPECT_EQ(12, sum);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 5, read as a property with no arguments, must give a VT_I4; an unknown DISPID 99 must
    // give DISP_E_MEMBERNOTFOUND.
    EXPECT_HRESULT_SUCCEEDED(
        dispatch->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr));
    EXPECT_EQ(VT_I4, result.type());
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch->Invoke(99, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr));
}

TEST_F(ComLayer, EventsReachEverySinkFromBothThreads) {
    // The sinks are declared outside the probe's scope, so their counts can be checked after the
    // probe is released; EventSink never deletes itself.
    Sink first, second;
    {
        ComPtr<IProbe> probe = create();
        ComPtr<IConnectionPointContainer> container;
        ASSERT_HRESULT_SUCCEEDED(probe.queryInterface(IID_IConnectionPointContainer, &container));
        ComPtr<IConnectionPoint> point;
        ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IProbeEvents, point.put()));
        // Only the events interface has a connection point; asking for the probe's own interface
        // must fail with CONNECT_E_NOCONNECTION.
        EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IProbe, ComPtr<IConnectionPoint>().put()));
        DWORD cookie1 = 0, cookie2 = 0;
        ASSERT_HRESULT_SUCCEEDED(point->Advise(&first, &cookie1));
        ASSERT_HRESULT_SUCCEEDED(point->Advise(&second, &cookie2));
        EXPECT_NE(cookie1, cookie2);

        // FireHere raises events on this thread before returning, so both counts are 3 with no
        // pumping, and the pings carry n = 1, 2, 3.
        ASSERT_HRESULT_SUCCEEDED(probe->FireHere(3));
        ASSERT_EQ(3u, first.count());
        ASSERT_EQ(3u, second.count());
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(i + 1, first.pings[i].n);
            EXPECT_EQ(L"ping", first.pings[i].text);
            EXPECT_EQ(::GetCurrentThreadId(), first.pings[i].thread);
        }

        ASSERT_HRESULT_SUCCEEDED(probe->FireFromWorker(2));
        // Worker events arrive while this thread pumps; after 3 local pings and 2 from the worker
        // each sink holds 5, and the fifth, n = 2, came from another thread.
        ASSERT_TRUE(PumpUntil([&] { return first.count() == 5 && second.count() == 5; }));
        EXPECT_NE(::GetCurrentThreadId(), first.pings[4].thread);
        EXPECT_EQ(2, first.pings[4].n);

        // After Unadvise the first sink stays at 5 while the second reaches 6, and a second
        // Unadvise of the same cookie is refused.
        ASSERT_HRESULT_SUCCEEDED(point->Unadvise(cookie1));
        EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie1));
        ASSERT_HRESULT_SUCCEEDED(probe->FireHere(1));
        EXPECT_EQ(5u, first.count());
        EXPECT_EQ(6u, second.count());
    }
    // Releasing the object (the worker's reference included) lets the sinks go.
    ASSERT_TRUE(PumpUntil([&] { return second.references() == 0; }));
    // The first sink was let go at Unadvise, so once the second has reached 0 no connection is
    // left.
    EXPECT_EQ(0, first.references());
}

TEST_F(ComLayer, EnumeratorsListPointsAndConnections) {
    ComPtr<IProbe> probe = create();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_HRESULT_SUCCEEDED(probe.queryInterface(IID_IConnectionPointContainer, &container));
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_HRESULT_SUCCEEDED(container->EnumConnectionPoints(points.put()));
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two points when only one exists returns S_FALSE with fetched = 1.
    EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    ComPtr<IConnectionPoint> point = ComPtr<IConnectionPoint>::attach(got[0]);
    IID iid;
    ASSERT_HRESULT_SUCCEEDED(point->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(iid, DIID__IProbeEvents));

    Sink a, b;
    DWORD ca, cb;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&a, &ca));
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&b, &cb));
    ComPtr<IEnumConnections> connections;
    ASSERT_HRESULT_SUCCEEDED(point->EnumConnections(connections.put()));
    // Skip(1) passes the first connection; the clone starts at the same position, so its Next(2)
    // yields only the second, cookie cb, and returns S_FALSE.
    EXPECT_EQ(S_OK, connections->Skip(1));
    ComPtr<IEnumConnections> clone;
    ASSERT_HRESULT_SUCCEEDED(connections->Clone(clone.put()));
    CONNECTDATA data[2] = {};
    EXPECT_EQ(S_FALSE, clone->Next(2, data, &fetched));  // the clone keeps the position
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(cb, data[0].dwCookie);
    // Each enumerated CONNECTDATA holds a reference on pUnk that the caller must release.
    data[0].pUnk->Release();
    ASSERT_HRESULT_SUCCEEDED(connections->Reset());
    // After Reset both connections come back in Advise order, ca first; the position is then at
    // the end, so Skip(1) returns S_FALSE.
    EXPECT_EQ(S_OK, connections->Next(2, data, &fetched));
    EXPECT_EQ(ca, data[0].dwCookie);
    for (auto& d : data) d.pUnk->Release();
    EXPECT_EQ(S_FALSE, connections->Skip(1));
    point->Unadvise(ca);
    point->Unadvise(cb);
}

TEST_F(ComLayer, AggregationDelegatesToTheOuterObject) {
    Outer outer;
    ComPtr<IUnknown> refused;
    // Aggregation is accepted only for IID_IUnknown, so asking for IID_IProbe with an outer object
    // is refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              ::CoCreateInstance(CLSID_Probe, &outer, CLSCTX_INPROC_SERVER, IID_IProbe, refused.putVoid()));
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_Probe, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                reinterpret_cast<void**>(&outer.inner)));
    const ULONG before = outer.refs;
    IProbe* probe = nullptr;
    ASSERT_HRESULT_SUCCEEDED(outer.inner->QueryInterface(IID_IProbe, reinterpret_cast<void**>(&probe)));
    EXPECT_EQ(before + 1, outer.refs);  // the interface counts on the outer object
    IUnknown* viaProbe = nullptr;
    ASSERT_HRESULT_SUCCEEDED(probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaProbe)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), viaProbe);  // identity is the outer object's
    viaProbe->Release();
    probe->Release();
    EXPECT_EQ(before, outer.refs);
    outer.inner->Release();
}

TEST_F(ComLayer, ModuleUnloadsOnlyWhenNothingIsAlive) {
    ComPtr<IProbe> probe = create();
    // The module is found only because create() has already loaded it into this process.
    HMODULE module = ::GetModuleHandleW(L"probe.dll");
    ASSERT_NE(nullptr, module);
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, canUnload);
    // While probe is alive DllCanUnloadNow answers S_FALSE; it becomes S_OK only after the last
    // object is gone.
    EXPECT_EQ(S_FALSE, canUnload());
    probe.reset();
    EXPECT_EQ(S_OK, canUnload());
    ComPtr<IClassFactory> factory;
    ASSERT_HRESULT_SUCCEEDED(::CoGetClassObject(CLSID_Probe, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                factory.putVoid()));
    // The lock keeps the module loaded after the factory is released; a second factory's
    // LockServer(FALSE) undoes it, so the count is kept for the whole module.
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(TRUE));
    factory.reset();
    EXPECT_EQ(S_FALSE, canUnload());
    ASSERT_HRESULT_SUCCEEDED(::CoGetClassObject(CLSID_Probe, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                factory.putVoid()));
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(FALSE));
    factory.reset();
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(ComLayer, UnregisterRemovesWhatRegisterWrote) {
    ComPtr<IProbe> probe = create();  // keeps the module loaded
    HMODULE module = ::GetModuleHandleW(L"probe.dll");
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);

    win::RegKey key;
    // Before unregistering, the class must be registered as an apartment-threaded in-process
    // server.
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClsidKey) + L"\\InprocServer32").c_str(),
                                             0, KEY_READ, key.put()));
    wchar_t model[32] = {};
    DWORD size = sizeof model;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key.get(), L"ThreadingModel", nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(model), &size));
    EXPECT_STREQ(L"Apartment", model);
    key.reset();

    // Unregistering removes the CLSID key, both ProgIDs and the type library registration.
    ASSERT_HRESULT_SUCCEEDED(unreg());
    EXPECT_FALSE(win::KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
    EXPECT_FALSE(win::KeyExists(HKEY_CLASSES_ROOT, L"KeepmarkTest.Probe"));
    EXPECT_FALSE(win::KeyExists(HKEY_CLASSES_ROOT, L"KeepmarkTest.Probe.1"));
    ComPtr<ITypeLib> lib;
    EXPECT_HRESULT_FAILED(::LoadRegTypeLib(LIBID_PROBELib, 1, 0, 0, lib.put()));
    EXPECT_HRESULT_SUCCEEDED(unreg());  // twice is harmless

    // Registering again restores the state the other tests rely on, the CurVer link and the type
    // library included.
    ASSERT_HRESULT_SUCCEEDED(reg());
    EXPECT_TRUE(win::KeyExists(HKEY_CLASSES_ROOT, L"KeepmarkTest.Probe\\CurVer"));
    EXPECT_HRESULT_SUCCEEDED(::LoadRegTypeLib(LIBID_PROBELib, 1, 0, 0, lib.put()));
}

}  // namespace
