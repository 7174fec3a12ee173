/*
 * Runs ConvertFilter over a table of filter strings, in which descriptions and pattern lists
 * alternate between vertical bars, and compares the resulting list of display lines with the
 * expected one. Each usable pair becomes one line, in the order given, with its patterns separated
 * by spaces inside the brackets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ConvertFilter.h"

namespace brisquel::ui {
namespace {

using Lines = std::vector<std::string>;

// Every filter the programs use, and the edge forms.
TEST(ConvertFilter, ProgramFiltersAndEdgeForms) {
    // One filter string and the lines it must give, in order; an empty list means that nothing
    // usable was found.
    struct Case {
        const char* filter;
        Lines expected;
    };
    // The last rows fix the edge forms. "Everything|*.*|" becomes "Everything (*.*)", while
    // "Pictures (bitmaps)" has brackets that are not its patterns, so the patterns are still
    // appended, and its missing final bar does no harm. A description without patterns, or with
    // only semicolons, is dropped without losing the pair after it.
    const Case cases[] = {
        {"Data Job Types(*.vkd,*.iso)|*.vkd;*.iso|CD/DVD Data Job file (*.vkd)|*.vkd|CD/DVD ISO Image file "
         "(*.iso)|*.iso|",
         {"Data Job Types(*.vkd *.iso)", "CD/DVD Data Job file (*.vkd)", "CD/DVD ISO Image file (*.iso)"}},
        {"Audio Job file (*.vka)|*.vka|", {"Audio Job file (*.vka)"}},
        {"Mixed Job file (*.vkm)|*.vkm|", {"Mixed Job file (*.vkm)"}},
        {"Application file (*.exe)|*.exe|", {"Application file (*.exe)"}},
        {"All Job "
         "Types(*.qlb,*.prn,*.jpg,*.jpeg,*.bmp,*.gif,*.tif,*.tiff,*.exif,*.wmf,*.png)|*.qlb;*.prn;*.jpg;*."
         "jpeg;*.bmp;"
         "*.gif;*.tif;*.tiff;*.exif;*.wmf;*.png|Glimmerpad Label File (*.qlb)|*.qlb|PRN file "
         "(*.prn)|*.prn|JPEG "
         "(*.jpg;*.jpeg)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp|Graphics Interchange Format "
         "(*.gif)|*.gif|Tag "
         "Image File Format(*.tif;*.tiff)|*.tif;*.tiff|",
         {"All Job Types(*.qlb *.prn *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.exif *.wmf *.png)",
          "Glimmerpad Label File (*.qlb)", "PRN file (*.prn)", "JPEG (*.jpg *.jpeg)",
          "Windows Bitmap (*.bmp)", "Graphics Interchange Format (*.gif)",
          "Tag Image File Format(*.tif *.tiff)"}},
        {"All File Types(*.vkq,*.vkj)|*.vkq;*.vkj;|Pallimore Queue File (*.vkq)|*.vkq|Pallimore Job File "
         "(*.vkj)|*.vkj|",
         {"All File Types(*.vkq *.vkj)", "Pallimore Queue File (*.vkq)", "Pallimore Job File (*.vkj)"}},
        {"Pallimore DataBurn File (*.vkd)|*.vkd|", {"Pallimore DataBurn File (*.vkd)"}},
        {"Glimmerpad Project File (*.qlb)|*.qlb|", {"Glimmerpad Project File (*.qlb)"}},
        // The description's own pattern list differs only in case: kept as written.
        {"JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp|Portable Network Graphics "
         "(*.PNG)|*.png|",
         {"JPEG (*.jpg *.jpeg)", "Windows Bitmap (*.bmp)", "Portable Network Graphics (*.PNG)"}},
        // Descriptions without their patterns get them appended.
        {"Everything|*.*|", {"Everything (*.*)"}},
        {"Pictures (bitmaps)|*.bmp;*.png", {"Pictures (bitmaps) (*.bmp *.png)"}},
        {"", {}},
        {"Orphan description|", {}},
        {"Empty patterns|;;|Ok (*.a)|*.a|", {"Ok (*.a)"}},
    };
    // The filter is printed on a mismatch to show which row failed, and the remaining rows still
    // run.
    for (const Case& c : cases) EXPECT_EQ(ConvertFilter(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace brisquel::ui
