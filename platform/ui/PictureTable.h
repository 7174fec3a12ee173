#pragma once

#include <optional>
#include <span>
#include <string_view>

// The one table of the programs' pictures: every bitmap, icon and cursor resource that the
// programs show is an SVG file of ours in <data>/pictures, named after what it shows. A
// resource number maps to exactly one file; several numbers may show the same file. Pictures
// that no resource number names (the designer's tools, the fallbacks of the desktop's icon
// theme) are found by their name alone.
namespace brisquel::ui {

struct PictureEntry {
    int resource;           // 0: no resource number, found by name only
    std::string_view name;  // the SVG file's base name
};

std::span<const PictureEntry> PictureTable();

// The file name (without ".svg") of a resource number; nothing for a number not in the table.
std::optional<std::string_view> PictureName(int resource);

// Ink-level pictures: the resource of a cartridge kind's picture at a level index (0 empty to
// 8 full, 9 unknown) is the kind's first number plus the index; the photo kind shows the
// colour kind's "unknown" picture for index 9.
inline constexpr int kInkBlackFirst = 213;
inline constexpr int kInkColourFirst = 223;
inline constexpr int kInkPhotoFirst = 233;

}  // namespace brisquel::ui
