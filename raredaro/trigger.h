// TriggerRaredaroWarning: the engine's COM object. Clients set a volume and
// start it; one low-priority worker walks due volumes and reports through a
// hidden window on the object's own thread as events.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include "win32/sync.h"
#include "win32/window.h"
#include <string>
#include <vector>

#include "raredaro/core/busy_flag.h"
#include "raredaro/core/census.h"
#include "raredaro/core/engine_types.h"
#include "raredaro/directory_lister.h"
#include "raredaro/volume_census.h"
#include "raredaro/volume_record.h"
#include "raredaro.h"  // made by widl
#include "win32/com_object.h"
#include "win32/connection_point.h"
#include "win32/dispatch.h"
#include "win32/handle.h"

namespace raredaro {

constexpr UINT WM_TRIGGER_DONE = WM_USER + 0x10;
constexpr UINT WM_TRIGGER_PROGRESS = WM_USER + 0x11;
constexpr UINT WM_TRIGGER_START = WM_USER + 0x12;
constexpr UINT WM_TRIGGER_ADVISE = WM_USER + 0x13;
constexpr UINT WM_TRIGGER_RELEASE = WM_USER + 0x14;  // drops a reference the worker took
constexpr HRESULT S_GROUPDONE = 0x2000A001;
constexpr HRESULT kBusyTimeout = HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT);  // 0x80070079

// Exposes three COM interfaces on one object; CensusHost is a private base, so the census walk's
// progress, cancel and exclusion callbacks are reachable through that base only from inside
// Trigger and its friends.
class Trigger final : public IOKMTrigger,
                      public IOKMStorageVolume,
                      public IConnectionPointContainer,
                      public win::ComObjectBase,
                      private CensusHost {
public:
    explicit Trigger(IUnknown* outer);
    ~Trigger() override;

    // Class-factory style entry point: builds an object, optionally aggregated under outer, and
    // hands back the interface named by iid through out.
    static HRESULT create(IUnknown* outer, REFIID iid, void** out);

    KM_DELEGATE_IUNKNOWN
    KM_IMPLEMENT_IDISPATCH(dispatch_)

    // IOKMTrigger
    STDMETHODIMP TAdvise(BSTR handle, BSTR* advise) override;
    STDMETHODIMP TCancel(BSTR handle) override;
    STDMETHODIMP TDisable(BSTR handle, LONG disable) override;
    STDMETHODIMP TInitialize(LONG flags, LONG force) override;
    STDMETHODIMP TRespond(BSTR adviseHandle, TAdvisePriority priority, LONG flags) override;
    STDMETHODIMP TStart(BSTR* handle, LONG force, LONG refreshThreshold) override;

    // IOKMStorageVolume
    STDMETHODIMP SetVolume(BSTR volume, BSTR* handle) override;
    STDMETHODIMP Raredaro(BSTR handle, BSTR* volume, unsigned char* percentKnown, LONG* filesTotal,
                          LONG* filesProtected, LONG* bytesTotal, TNumberType* typeBytesTotal, LONG* bytesProtected,
                          TNumberType* typeBytesProtected) override;
    STDMETHODIMP SetSchedule(TScheduleZone zone, USHORT hours, USHORT days) override;
    STDMETHODIMP SetPercentFilesThreshold(USHORT threshold) override;
    STDMETHODIMP SetFilesThreshold(USHORT threshold) override;
    STDMETHODIMP SetMBThreshold(USHORT threshold) override;
    STDMETHODIMP GetPercentFilesThreshold(USHORT* threshold) override;
    STDMETHODIMP GetFilesThreshold(USHORT* threshold) override;
    STDMETHODIMP GetMBThreshold(USHORT* threshold) override;
    STDMETHODIMP GetSchedule(TScheduleZone* zone, USHORT* hours, USHORT* days) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // Setup that can fail reports an HRESULT here, since the constructor has no way to return one.
    HRESULT finalConstruct() override;
    void finalRelease() override;

protected:
    HRESULT queryInterfaceImpl(REFIID iid, void** out) override;

    friend struct TriggerTestAccess;  // the tests hold the busy flag to see methods give up

private:
    // The record list; callers hold the busy flag.
    VolumeRecord* findById(BSTR id);
    // Two lookups by id, one for a BSTR and one for a std::wstring, so callers holding either type
    // need no conversion at the call site.
    VolumeRecord* findById(const std::wstring& id);
    VolumeRecord* findByVolume();
    VolumeRecord* findOrLoadOrCreate(bool* added);
    void append(std::unique_ptr<VolumeRecord> record);
    bool lastRecordIdle() const;

    HRESULT wakeWorker(bool signal);
    // Has the LPTHREAD_START_ROUTINE shape, so it can be given to a thread creation call; self
    // carries the Trigger pointer the thread works on.
    static DWORD WINAPI workerMain(void* self);
    void workerLoop();
    VolumeRecord* pickNext();
    void runPass(VolumeRecord* record);
    void evaluateAndAdvise(VolumeRecord* record, bool save);
    void reportToEventLog(VolumeRecord* record, HRESULT result);
    // Takes a callable that edits the stored settings, so each setter shares one path for updating
    // them.
    template <class Change>
    HRESULT changeSettings(Change change);
    // Returns by value, so the caller keeps a snapshot that later setting changes cannot alter.
    EngineSettings settingsCopy() const;
    void dropIfCancelled(VolumeRecord* record);
    void unlinkCancelled(size_t index, std::vector<std::wstring>* superseded);
    void groupEndCheck();
    // Returns the LRESULT produced by the window's handler, which onTriggerMessage computes from
    // the message, the record and the value.
    LRESULT send(UINT message, VolumeRecord* record, LPARAM value);

    bool onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    LRESULT onTriggerMessage(UINT message, VolumeRecord* record, LPARAM value);

    // CensusHost
    bool cancelled() override;
    HRESULT reportProgress(std::int16_t progress) override;
    // Reads the atomic flag directly, without taking settingsLock_.
    bool exclusionsActive() override { return exclusionsActive_; }
    bool directoryExcluded(const std::string& directory) override;
    bool fileExcluded(const std::string& directory, const std::string& name) override;

    win::TypeInfoDispatch dispatch_;
    win::ConnectionPoint events_;
    win::MessageWindow window_;
    std::wstring currentVolume_;
    // Owns every record through unique_ptr; removing an entry destroys that record, so raw
    // pointers to it, such as scanning_, must not outlive the removal.
    std::vector<std::unique_ptr<VolumeRecord>> records_;
    // Guards records_ and the lookups above; the test friend holds it to see how methods behave
    // when it is taken.
    BusyFlag busy_;
    win::Handle worker_;
    // These flags are atomics because the worker thread and the object's thread read and write
    // them without a shared lock.
    std::atomic<bool> workerExiting_{false};
    win::Handle wake_;
    std::wstring adviseClsid_;
    bool adviseSet_ = false;
    EngineSettings settings_;  // as stored; settingsCopy() gives them with the policy
    EnginePolicy policy_;
    // Mutable so const members such as settingsCopy() can lock it while reading settings_ and
    // policy_.
    mutable win::CriticalSection settingsLock_;
    // An unsigned 32-bit counter, so incrementing past 4294967295 wraps around to 0.
    std::uint32_t nextSerial_ = 1;
    DWORD workerId_ = 0;
    std::atomic<bool> disabled_{false};
    std::atomic<bool> exclusionsActive_{false};
    std::atomic<bool> initializing_{false};
    std::atomic<bool> initialized_{false};
    std::atomic<bool> closing_{false};
    CensusState census_;
    // Non-owning pointer into a record held by records_; it stays valid only while that record
    // remains in the list.
    VolumeRecord* scanning_ = nullptr;  // the worker's record during a walk
    Win32DirectoryLister lister_;
};

}  // namespace raredaro
