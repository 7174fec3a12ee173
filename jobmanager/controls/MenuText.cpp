/*
 * Builds the shortcut hints that menu items show after a tab, and decides which item a typed
 * character reaches. The hint is assembled from the modifier flags and a key name, then appended
 * to the item's own text.
 */
#include "jobmanager/controls/MenuText.h"

#include <QKeySequence>
#include <cctype>

namespace brisquel::controls {

// The fixed names cover keys that need the menu's spelling, such as "PgDn" where Qt writes
// "PgDown"; the portable format keeps the others untranslated.
std::string KeyName(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Home:
            return "Home";
        case Qt::Key_End:
            return "End";
        case Qt::Key_PageUp:
            return "PgUp";
        case Qt::Key_PageDown:
            return "PgDn";
        case Qt::Key_Insert:
            return "Ins";
        case Qt::Key_Delete:
            return "Del";
        default:
            return QKeySequence(qtKey).toString(QKeySequence::PortableText).toStdString();
    }
}

std::string AcceleratorText(std::span<const Accelerator> accelerators) {
    std::string text;
    for (const Accelerator& accelerator : accelerators) {
        if (!text.empty()) text += ", ";
        if (accelerator.flags & Accelerator::kAlt) text += "Alt+";
        if (accelerator.flags & Accelerator::kControl) text += "Ctrl+";
        if (accelerator.flags & Accelerator::kShift) text += "Shift+";
        if (accelerator.flags & Accelerator::kVirtKey)
            text += KeyName(accelerator.key);
        else
            text += static_cast<char>(accelerator.key);
    }
    return text;
}

std::string ItemTextWithAccelerators(std::string_view itemText, std::span<const Accelerator> accelerators) {
    // Cutting at the old tab lets a text be processed again without its hints piling up.
    std::string text(itemText.substr(0, itemText.find('\t')));
    if (!accelerators.empty()) {
        text += '\t';
        text += AcceleratorText(accelerators);
    }
    return text;
}

MenuCharResult MatchMenuChar(std::span<const std::string> itemTexts, int highlighted, char typed) {
    const int wanted = std::toupper(static_cast<unsigned char>(typed));
    std::vector<int> matches;
    for (std::size_t i = 0; i < itemTexts.size(); ++i) {
        const std::string& text = itemTexts[i];
        // "&&" stands for a literal ampersand, so both characters are stepped over: in "Cut &&
        // &Paste" the mnemonic is P. Only the first mnemonic of an item counts.
        for (std::size_t at = text.find('&'); at != std::string::npos && at + 1 < text.size();
             at = text.find('&', at + 2)) {
            if (text[at + 1] == '&') continue;
            if (std::toupper(static_cast<unsigned char>(text[at + 1])) == wanted)
                matches.push_back(static_cast<int>(i));
            break;
        }
    }
    if (matches.empty()) return {};
    if (matches.size() == 1) return {MenuCharResult::kExecute, matches.front()};
    // The matches are in ascending order. With matches 1 and 4, highlight 1 selects 4, and
    // highlight 4 wraps to 1.
    for (int index : matches)
        if (index > highlighted) return {MenuCharResult::kSelect, index};
    return {MenuCharResult::kSelect, matches.front()};
}

}  // namespace brisquel::controls
