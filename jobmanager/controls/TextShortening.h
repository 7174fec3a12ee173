#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brisquel::controls {

// The drawn width of a text in the font at hand.
using TextExtent = std::function<int(std::string_view)>;

// A text shortened to fit `width` with `margin` to spare: unchanged when its extent plus
// the margin fits (an empty text stays empty); otherwise the longest start of it (at least
// one character, whole UTF-8 characters only) whose extent plus that of "..." plus the
// margin fits, followed by "...".
// The start is found by a binary search over its length, as widths grow with length.
std::string ShortenText(std::string_view text, int width, int margin, const TextExtent& extent);

}  // namespace brisquel::controls
