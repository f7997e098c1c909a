// The size of setup's message box for its text, in pixels: the text control
// of the template holds 35 characters across and 2 lines; a line may take up
// to half the screen's width; the dialog grows with the text but never gets
// narrower than its buttons and 32 pixels, and the buttons stay centred.
#pragma once
#include <string_view>

struct MessageBoxMetrics {
    int textWidth = 0, textHeight = 0;      // the text control as the template made it
    int dialogWidth = 0, dialogHeight = 0;  // the window
    int clientWidth = 0;                    // the window's client area
    int screenWidth = 0;
    int buttonWidth = 0;                    // the first shown button
    int buttonCount = 1;                    // 1 to 3
};

struct MessageBoxLayout {
    int lines = 0, widest = 0;              // as counted for the text
    int textWidth = 0, textHeight = 0;
    int dialogWidth = 0, dialogHeight = 0;
    int buttonsDown = 0;                    // how far the buttons move down
    int buttonLeft[3] = {};                 // client x of each shown button
};

// Counts the lines and the widest line of text when no line may be longer
// than limit characters: lines break at "\n" (one at the very end adds no
// line), a longer one at its last space within the limit, else at its first
// space; a line without any space stays whole but counts as two.
void CountMessageLines(std::string_view text, int limit, int& lines, int& widest);

MessageBoxLayout LayOutMessageBox(const MessageBoxMetrics& metrics, std::string_view text);
