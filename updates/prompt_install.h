// CPromptInstall: after the user stopped the downloads, which of the items
// already downloaded should still be installed. The others are declined
// (status 72), all of them when the user cancels.
#pragma once
#include <vector>

#include "updates/update_item.h"
#include "updates/wizard_support.h"
#include "win32/dialog.h"

class CPromptInstall : public win::ModalDialog {
public:
    CPromptInstall(std::vector<UpdateItem>& items, const updates::WizardResources& resources);
    // IDOK or IDCANCEL.
    INT_PTR Show(HWND owner);

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    void Decline(bool onlyUnticked);
    std::vector<UpdateItem>& items_;
    const updates::WizardResources& resources_;
};
