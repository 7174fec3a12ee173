#pragma once

#include <array>
#include <string_view>

namespace brisquel::dialogs {

// The drive speed lists of the Properties dialog; a stored speed is the list index, which
// the device library turns into KB/s by its own tables of the same order.
inline constexpr std::array<std::string_view, 18> kCdSpeeds = {
    " 52x (9152 KBps)", " 48x (8448 KBps)",  " 44x (7744 KBps)",  " 40x (7040 KBps)", " 36x (6336 KBps)",
    " 32x (5632 KBps)", " 24x (4224 KBps)",  " 20x (3250 KBps)",  " 16x (2800 KBps)", " 12x (2112 KBps)",
    " 10x (1760 KBps)", "   8x (1400 KBps)", "   6x (1056 KBps)", "   4x (706 KBps)", "   3x (528 KBps)",
    "2.2x (387 KBps)",  "   2x (353 KBps)",  "   1x (176 KBps)"};
inline constexpr std::array<std::string_view, 12> kDvdSpeeds = {
    " 20x (27700 KBps)",  " 18x (24930 KBps)", " 16x (22160 KBps)", " 12x (16620 KBps)",
    "   8x (11080 KBps)", "   6x (8310 KBps)", "   5x (6925 KBps)", "   4x (5540 KBps)",
    "   3x (4155 KBps)",  "2.4x (3324 KBps)",  "   2x (2770 KBps)", "   1x (1385 KBps)"};

}  // namespace brisquel::dialogs
