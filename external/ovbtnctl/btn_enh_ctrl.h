// CBtnEnhCtrl: a flat push button drawn with the colours its container gives
// it: caption with mnemonic, focus rectangle, pointer and pressed looks,
// Space, Enter and BM_CLICK (the dialog manager's mnemonics) click it.
#pragma once
#include <windows.h>
#include <olectl.h>

#include <string>

#include "external/ovbtnctl/btn_enh_ids.h"
#include "win32/com_ptr.h"
#include "win32/control.h"

extern const CLSID CLSID_BtnEnhPropPage;

class CBtnEnhCtrl final : public win::Control {
public:
    explicit CBtnEnhCtrl(IUnknown* outer);
    static HRESULT create(IUnknown* outer, REFIID iid, void** out);
    static const win::ControlClass kClass;

    // Colour numbers of SetColor.
    enum ColourIndex { kFrame, kText, kHotText, kFace, kHotFace, kColourCount };
    static constexpr DISPID kStyle = ovbtn::kStyle, kFont = ovbtn::kFont, kResetLook = ovbtn::kResetLook,
                            kSetCaptionLook = ovbtn::kSetCaptionLook, kSetColor = ovbtn::kSetColor,
                            kWantFocus = ovbtn::kEventWantFocus;

protected:
    void onDraw(HDC dc, const RECT& bounds) override;
    HRESULT invokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    void onWindowCreated() override;

private:
    void resetLook();
    void click();
    bool enabled() const;
    void setPressed(bool pressed);
    HRESULT fontProperty(WORD flags, DISPPARAMS* params, VARIANT* result);
    HRESULT captionProperty(WORD flags, DISPPARAMS* params, VARIANT* result);
    // The caption's font: the one set, else the container's, else the GUI font.
    HFONT captionFont(win::ComPtr<IFont>* keep) const;
    COLORREF colour(int index) const;
    // The brush the parent window gives its controls, set up to line up with it.
    HBRUSH containerBrush(HDC dc, const RECT& r) const;
    void paint(HDC dc, const RECT& r);

    std::wstring caption_;
    long style_ = 0;
    OLE_COLOR colours_[kColourCount];
    bool hotFaceSet_ = false;
    long align_ = 0, offsetX_ = 0, offsetY_ = 0;
    win::ComPtr<IFont> font_;
    bool enabled_ = true;
    bool mouseDown_ = false, spaceDown_ = false, pressed_ = false, hot_ = false;
};
