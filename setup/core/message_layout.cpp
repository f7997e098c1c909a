/*
 * Sizes the message box from its text. CountMessageLines wraps the text at a character limit
 * worked out from half the screen's width. LayOutMessageBox then scales the template's text
 * control by the counted lines and the widest line. It grows the dialog by the same amounts and
 * centres up to three buttons.
 */
#include "setup/core/message_layout.h"

#include <algorithm>

namespace {

constexpr int kTemplateCharacters = 35;
constexpr int kTemplateLines = 2;
constexpr int kButtonGap = 16;
constexpr int kDialogMargin = 32;

}  // namespace

void CountMessageLines(std::string_view text, int limit, int& lines, int& widest) {
    lines = 0;
    widest = 0;
    const std::size_t max = static_cast<std::size_t>(std::max(limit, 1));
    for (;;) {
        const std::size_t feed = text.find('\n');
        std::string_view piece = text.substr(0, feed);
        ++lines;
        while (piece.size() > max) {
            // A space found at index max - 1 or lower leaves a first part of last characters,
            // which becomes that wrapped line's width.
            const std::size_t last = piece.rfind(' ', max - 1);
            if (last != std::string_view::npos) {
                widest = std::max(widest, static_cast<int>(last));
                piece.remove_prefix(last + 1);
            } else if (const std::size_t first = piece.find(' '); first != std::string_view::npos) {
                // With no space inside the limit, the part up to the first space is longer than
                // max, yet it counts as max wide.
                widest = std::max(widest, static_cast<int>(max));
                piece.remove_prefix(first + 1);
            } else {
                ++lines;  // too long, but there is nowhere to break it
                break;
            }
            ++lines;
        }
        widest = std::max(widest, static_cast<int>(piece.size()));
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
        // A trailing "\n" leaves nothing behind and adds no line.
        if (text.empty()) break;
    }
}

MessageBoxLayout LayOutMessageBox(const MessageBoxMetrics& m, std::string_view text) {
    MessageBoxLayout layout;
    // For example, screenWidth 1024 and textWidth 200 give 512 * 35 / 201 = 89 characters.
    const int limit = (m.screenWidth / 2) * kTemplateCharacters / (m.textWidth + 1);
    CountMessageLines(text, limit, layout.lines, layout.widest);
    layout.textWidth = (m.textWidth + 1) * (layout.widest + 1) / kTemplateCharacters;
    layout.textHeight = (m.textHeight + 1) * (layout.lines + 1) / kTemplateLines;

    const int grownWidth = layout.textWidth - m.textWidth;
    const int grownHeight = layout.textHeight - m.textHeight;
    const int w = m.buttonWidth;
    const int count = std::clamp(m.buttonCount, 1, 3);
    // Each button takes w + 1 pixels with a 16-pixel gap between buttons: 2(w + 1) + 16 = 2w + 18,
    // and 3(w + 1) + 32 = 3w + 35.
    const int buttons = count == 1 ? w + 1 : count == 2 ? 2 * w + 18 : 3 * w + 35;
    layout.dialogWidth = std::max(m.dialogWidth + grownWidth, buttons + kDialogMargin);
    layout.dialogHeight = m.dialogHeight + grownHeight;
    layout.buttonsDown = grownHeight + 1;

    // Centred in the client area, which is what the buttons are placed in.
    const int client = m.clientWidth + (layout.dialogWidth - m.dialogWidth);
    layout.buttonLeft[0] = (client - buttons) / 2;
    layout.buttonLeft[1] = layout.buttonLeft[0] + w + 1 + kButtonGap;
    layout.buttonLeft[2] = layout.buttonLeft[0] + 2 * (w + 1) + kButtonGap * 2;
    return layout;
}
