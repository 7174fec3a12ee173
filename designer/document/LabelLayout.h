#pragma once

#include <string_view>

namespace brisquel::designer {

// Which fields a stored label record has. Older label files lack the template index (1.5)
// and the text objects' tracking and leading (1.5 and 1.6); everything else, the clipboard
// included, has the full layout.
enum class LabelLayout { V15, V16, Full };

inline constexpr std::string_view kLabelTag = "Glimmerpad_1.7";

inline LabelLayout LayoutOfTag(std::string_view tag) {
    if (tag == "Glimmerpad_1.5") return LabelLayout::V15;
    if (tag == "Glimmerpad_1.6") return LabelLayout::V16;
    return LabelLayout::Full;
}

}  // namespace brisquel::designer
