// ovbtnctl.ocx: the module, its class table and its registration.
#include <windows.h>
#include <olectl.h>

#include "btn_enh_ctrl.h"
#include "ovbtnctl.h"
#include "resource.h"
#include "win32/class_factory.h"
#include "win32/control.h"
#include "win32/property_page.h"
#include "win32/registration.h"
#include "win32/server_exports.h"

namespace {

// Type library id registered with the control.
const wchar_t kLibId[] = L"{87B48550-2B44-11D4-813B-005004AD33D2}";
// The empty wide literal joined to OVBTN_CLSID_TEXT makes the class id string wide. The ProgID is
// the one the tests resolve with CLSIDFromProgID.
const win::ClassRegistration kControl = {L"" OVBTN_CLSID_TEXT, L"Enhanced Button",
                                         L"OVBTNCTL.BtnEnhCtrl.1", nullptr, L"Apartment", kLibId, false};
const win::ClassRegistration kPropertyPage = {L"{87B48554-2B44-11D4-813B-005004AD33D2}",
                                              L"Enhanced Button Property Page", L"OVBTNCTL.BtnEnhPropPage.1",
                                              nullptr, L"Apartment", nullptr, false};

// The class factory's table: each class id paired with the function that creates its object.
const win::ClassEntry kClasses[] = {
    {&CLSID_BtnEnh, &CBtnEnhCtrl::create},
    {&CLSID_BtnEnhPropPage, &win::EmptyPropertyPage::creator<IDD_PROPPAGE_BTNENH, IDS_BTNENH_PPG>},
};

// Ties both registrations to the control's misc status and bitmap for DllRegisterServer and
// DllUnregisterServer.
const win::ControlModule kModule = {&kControl, &kPropertyPage, CBtnEnhCtrl::kClass.miscStatus, IDB_BTNENH, L"1.0"};

}  // namespace

KM_INPROC_SERVER_EXPORTS(kClasses)

STDAPI DllRegisterServer() { return win::RegisterControlModule(kModule); }

STDAPI DllUnregisterServer() { return win::UnregisterControlModule(kModule); }
