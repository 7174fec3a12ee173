#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::designer {

// A label template: the medium the labels print on. Either a sheet for an ordinary printer
// with printable shapes at fixed places, or a direct disc printer whose page carries one disc.
// Geometry is in inches on the page from its top-left corner, y downward.
class CTemplateFile {
public:
    enum Kind { Sheet = 0, Printer = 1 };
    enum Shape { Disc = 0, Rectangle = 1 };

    struct Perf {
        double leading = 0;                     // stored by the format, not used
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // page inches
    };

    struct CTemplateObject {
        int printFlag = 1;
        int areaNumber = 0;  // 1 to the area count
        std::string name;
        int shape = Disc;
        double x = 0, y = 0;  // centre
        double widthOrDiameter = 0;
        double heightOrHoleDiameter = 0;
        double rotation = 0;  // degrees about the centre
        double bandHeight = 0;
        std::vector<Perf> perforations;
    };

    // The document has three areas: a template that puts an object in a fourth is refused.
    static constexpr int kMaxAreas = 3;

    // Reads and parses a template file; false when it cannot be read or does not parse.
    bool Load(const std::filesystem::path& path);
    // Parses template text (8-bit, UTF-8 or Windows-1252 per line; CR LF or LF line ends).
    bool Parse(std::string_view text);

    // Half away from zero to the given decimals, after parsing the number at the line's start.
    static double ReadNumber(std::string_view line, int decimals);

    std::vector<CTemplateObject> objects;
    double originX = 0, originY = 0;
    double pageWidth = 0, pageHeight = 0;
    int areaCount = 0;
    std::string name;
    std::string description;
    int kind = Sheet;

private:
    enum class Level { Top, Disc, BusDisc, Rect, Perforation };
    bool ParseObject(Level level, CTemplateObject* object);
    bool NextLine(std::string_view& line);

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

// Loads "Default.tmp" of the folder first, then every other "*.tmp" file (extension compared
// without regard to case) sorted by name without regard to case, so template indices stay
// stable. A file that fails is left out and reported through onError with the text
// "Error opening <full path> template file.".
std::vector<CTemplateFile> LoadTemplates(const std::filesystem::path& folder,
                                         const std::function<void(const std::string&)>& onError);

}  // namespace brisquel::designer
