#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::controls {

// One accelerator of a command: modifier flags as in an accelerator table, and a key (a
// Qt::Key value when `virtualKey`, else a character).
struct Accelerator {
    static constexpr std::uint8_t kVirtKey = 0x01;
    static constexpr std::uint8_t kShift = 0x04;
    static constexpr std::uint8_t kControl = 0x08;
    static constexpr std::uint8_t kAlt = 0x10;

    std::uint8_t flags = 0;
    int key = 0;
    int command = 0;
};

// The name of a key as menus show it ("Home", "End", "PgUp", "PgDn", "Ins", "Del", "F5"...).
std::string KeyName(int qtKey);

// The accelerator text of a command's accelerators, each "Alt+", "Ctrl+", "Shift+" (in that
// order) and the key, joined by ", "; the accelerators are given last-in-table first.
std::string AcceleratorText(std::span<const Accelerator> accelerators);

// An item text with its accelerators: the text up to its first tab, a tab and the
// accelerator text (the text alone when there are none).
std::string ItemTextWithAccelerators(std::string_view itemText, std::span<const Accelerator> accelerators);

// What a typed character does in a menu whose items have these texts: nothing (no item has
// it as mnemonic "&c", compared upper-case), execute the one item that has it, or select
// the first item with it after the highlighted one (wrapping to the first).
struct MenuCharResult {
    enum Action { kNone, kExecute, kSelect } action = kNone;
    int index = -1;
};
MenuCharResult MatchMenuChar(std::span<const std::string> itemTexts, int highlighted, char typed);

}  // namespace brisquel::controls
