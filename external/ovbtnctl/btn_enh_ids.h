// The enhanced button as its containers name it: the class id and the
// dispatch ids of its members and events (ovbtnctl.idl gives the same
// numbers to the type library).
#pragma once
#include <windows.h>
#include <olectl.h>

namespace ovbtn {

#define OVBTN_CLSID_TEXT "{87B48552-2B44-11D4-813B-005004AD33D2}"
const CLSID kClsid = {0x87B48552, 0x2B44, 0x11D4, {0x81, 0x3B, 0x00, 0x50, 0x04, 0xAD, 0x33, 0xD2}};

// Members.
constexpr DISPID kCaption = DISPID_CAPTION, kStyle = 14, kFont = 35, kResetLook = 59, kSetCaptionLook = 61,
                 kSetColor = 66, kClick = DISPID_DOCLICK;
// Events.
constexpr DISPID kEventClick = DISPID_CLICK, kEventWantFocus = 1;

}  // namespace ovbtn
