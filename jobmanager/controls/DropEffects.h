#pragma once

#include <cstdint>

namespace brisquel::controls {

// Drop effect bits as the drag messages carry them.
enum DropEffect : std::uint32_t {
    kDropEffectNone = 0,
    kDropEffectCopy = 1,
    kDropEffectMove = 2,
    kDropEffectLink = 4,
};

// The effect proposed to a drop target for the modifier keys held: Ctrl and Shift link,
// Ctrl alone copies, Shift alone moves, neither offers all three and lets the target choose.
constexpr std::uint32_t ProposedDropEffect(bool ctrl, bool shift) {
    if (ctrl && shift) return kDropEffectLink;
    if (ctrl) return kDropEffectCopy;
    if (shift) return kDropEffectMove;
    return kDropEffectCopy | kDropEffectMove | kDropEffectLink;
}

}  // namespace brisquel::controls
