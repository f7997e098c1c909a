// What the wizard's windows share: the resource module's texts, the product
// images and rows of the update lists.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <string>

#include "updates/core/wizard_choices.h"

namespace updates {

struct WizardResources {
    HINSTANCE module = nullptr;  // kmtray's resource module
    std::string caption;         // of message boxes
    std::string text(unsigned id) const;
    // The message's text with its inserts ("%s" in order, or "%1", "%2") filled in.
    std::string format(unsigned id, const std::string& a, const std::string& b = std::string()) const;
    std::string size(unsigned long long bytes) const;  // the size text
    std::string duration(unsigned long seconds) const;
    int ask(HWND owner, unsigned id, UINT flags) const;
};

// The five product images of every update list; none when one is missing.
HIMAGELIST MakeProductImages(HINSTANCE module);

void AddColumn(HWND list, int index, const std::string& title, int width);
int AddRow(HWND list, int at, const std::string& text, int image, LPARAM data);
void SetRowText(HWND list, int row, int column, const std::string& text);
LPARAM RowData(HWND list, int row);
void SetVisible(HWND dialog, std::initializer_list<int> ids, bool visible);

}  // namespace updates
