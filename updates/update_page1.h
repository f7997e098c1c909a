// CUpdatePage1: the wizard's first page in a check run. One ticked row per
// distribution offered (this product's first), the selected row's
// description, the total size of the ticked rows and its download time at
// modem speed. Next marks the unticked rows excluded.
#pragma once
#include <vector>

#include "external/pwlsrv/pwlsrv.h"
#include "updates/update_item.h"
#include "updates/wizard_support.h"
#include "win32/property_sheet_page.h"

class CUpdatePage1 : public win::PropertySheetPage {
public:
    CUpdatePage1(PWLServer& engine, std::vector<UpdateItem>& items, const updates::WizardResources& resources);

protected:
    BOOL onInitDialog() override;
    bool onNotify(NMHDR* header, LRESULT* result) override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    void UpdateTotals();
    unsigned long long TickedSum() const;
    void OnWizardNext();

    PWLServer& engine_;
    std::vector<UpdateItem>& items_;
    const updates::WizardResources& resources_;
};
