/*
 * Parses label template files, which are plain text with one value or keyword per line, and loads
 * a folder of them. Parse splits the text into lines and reads the fixed header, then ParseObject
 * descends through the object and perforation blocks. They share one read position, advanced by
 * NextLine, so an inner block leaves the outer one at the line after it. LoadTemplates puts the
 * default template first and the others in name order.
 */
#include "designer/document/TemplateFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "common/ReadFileBytes.h"
#include "platform/archive/TextCodec.h"

namespace brisquel::designer {
namespace {

// The numeric prefix of a line, as the C library reads it in the "C" locale: leading blanks
// and a sign allowed, the rest of the line ignored, no number at all reads as 0.
double ParseDecimal(std::string_view line) {
    // Only the first 64 characters are looked at, so an overlong line costs no more than a short
    // one.
    std::string text(line.substr(0, 64));
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // A number too large for a double also sets fail and reads as 0; "12.5 mm" reads as 12.5.
    return in.fail() ? 0.0 : value;
}

// Unlike ParseDecimal, this tells a missing number from a zero: without a digit after the blanks
// and sign it returns false and leaves value alone. "-3x" reads as -3.
bool ParseInteger(std::string_view line, long long& value) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    value = 0;
    // Digits stop being taken once the value reaches 1,000,000,000, so the largest result is
    // 9,999,999,999 and a long long cannot overflow however long the line is.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && value < 1'000'000'000)
        value = value * 10 + (line[i++] - '0');
    if (negative) value = -value;
    return true;
}

std::string LowerAscii(std::string text) {
    // tolower is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

double CTemplateFile::ReadNumber(std::string_view line, int decimals) {
    const double v = ParseDecimal(line);
    if (v == 0) return 0;
    const double scale = std::pow(10.0, decimals);
    // Rounding works on the magnitude and the sign is put back at the end, so halves go away from
    // zero: at 3 decimals 4.7205 becomes 4.721 and -4.7205 becomes -4.721.
    double a = std::fabs(v) * scale;
    // Decimal inputs such as 4.7205 sit a hair below the half in binary; judge the fraction
    // with a little slack so that what the file says is what rounds.
    const double fraction = a - std::floor(a);
    a = fraction >= 0.5 - 1e-9 ? std::ceil(a) : std::floor(a);
    return std::copysign(a / scale, v);
}

bool CTemplateFile::Load(const std::filesystem::path& path) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) return false;
    return Parse(bytes);
}

// At the end of the text the caller's line keeps its old value, so the result must be checked
// before the line is used.
bool CTemplateFile::NextLine(std::string_view& line) {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
}

bool CTemplateFile::Parse(std::string_view text) {
    *this = CTemplateFile();
    // Text mode: LF ends a line and a CR right before it belongs to the break.
    std::size_t start = 0;
    // A final LF adds no empty line, but blank lines in between are kept: "A\r\n\r\nB\n" gives
    // "A", "" and "B". The header is read by position, so an empty description still needs its
    // line.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.push_back(line);
        // On the last line this goes past the end of the text, which stops the loop.
        start = end + 1;
    }

    std::string_view line;
    if (!NextLine(line)) return false;
    if (line == "SHEET") {
        kind = Sheet;
    } else if (line == "PRINTER") {
        kind = Printer;
        // A PRINTER file has no count line and has one area, so its objects can only name area 1.
        areaCount = 1;
    } else {
        return false;
    }
    std::string_view nameLine, descriptionLine, widthLine, heightLine, countLine, xLine, yLine;
    if (!NextLine(nameLine) || !NextLine(descriptionLine) || !NextLine(widthLine) || !NextLine(heightLine))
        return false;
    // The count stands between the height and the origin, in SHEET files only; reading it for
    // PRINTER would shift the lines that follow.
    if (kind == Sheet && !NextLine(countLine)) return false;
    if (!NextLine(xLine) || !NextLine(yLine)) return false;
    name = archive::DecodeSystemText(nameLine);
    description = archive::DecodeSystemText(descriptionLine);
    pageWidth = ReadNumber(widthLine, 3);
    pageHeight = ReadNumber(heightLine, 3);
    if (kind == Sheet) {
        long long count = 0;
        // A count that is missing, zero or negative becomes 0, and then no area number passes the
        // check in ParseObject.
        areaCount = ParseInteger(countLine, count) && count > 0 ? static_cast<int>(count) : 0;
    }
    // The origin is taken as written, while the page size above is rounded to 3 decimals.
    originX = ParseDecimal(xLine);
    originY = ParseDecimal(yLine);

    // The result is held back rather than returned at once, so the objects read so far still get
    // their print flag and area check.
    bool ok = ParseObject(Level::Top, nullptr);
    // A broken object block is kept with what it read; one whose area number never read
    // ("RECT", a bad area, then "END") would print nowhere, so the file is refused.
    for (auto& object : objects) {
        object.printFlag = 1;
        if (object.areaNumber < 1) ok = false;
    }
    lines_.clear();
    return ok;
}

// Reads one block, from the line after its opening keyword to its closing one, and calls itself
// for nested blocks. The top level has no object of its own, hence the null pointer; the other
// levels fill in the one they are given.
bool CTemplateFile::ParseObject(Level level, CTemplateObject* object) {
    std::string_view line;
    if (level == Level::Disc || level == Level::BusDisc || level == Level::Rect) {
        long long area = 0;
        if (!NextLine(line)) return false;
        const long long limit = std::min(areaCount, kMaxAreas);
        // The range is checked before the area is stored, so an object with a bad area keeps its
        // initial number for Parse to judge.
        if (!ParseInteger(line, area) || area < 1 || area > limit) return false;
        object->areaNumber = static_cast<int>(area);
        if (!NextLine(line)) return false;
        object->name = archive::DecodeSystemText(line);
        // DISC has position, diameter and hole; RECT has position, width, height and rotation;
        // BUSDISC adds rotation and band height to the disc's four.
        const int numbers = level == Level::Disc ? 4 : level == Level::BusDisc ? 6 : 5;
        double values[6] = {};
        for (int i = 0; i < numbers; ++i) {
            if (!NextLine(line)) return false;
            values[i] = ReadNumber(line, 3);
        }
        object->x = values[0];
        object->y = values[1];
        object->widthOrDiameter = values[2];
        object->heightOrHoleDiameter = values[3];
        if (level == Level::Disc) {
            object->shape = Disc;
            object->rotation = 0;
            object->bandHeight = 4.72;
        } else if (level == Level::BusDisc) {
            object->shape = Disc;
            object->rotation = values[4];
            object->bandHeight = values[5];
        } else {
            object->shape = Rectangle;
            object->rotation = values[4];
            object->bandHeight = 0;
        }
    } else if (level == Level::Perforation) {
        const double width = object->widthOrDiameter;
        const double height = object->shape == Rectangle ? object->heightOrHoleDiameter : width;
        // The object's x and y are its centre, while perforation coordinates count from the top
        // left of its unrotated box. With x 60 and width 40, left is 40, and a perforation at 5 is
        // stored as 45.
        const double left = object->x - width / 2;
        const double top = object->y - height / 2;
        double values[5] = {};
        for (double& value : values) {
            if (!NextLine(line)) return false;
            value = ReadNumber(line, 3);
        }
        // Stored before the closing word is checked, so a perforation with its five numbers stays
        // even when ENDPERF is missing.
        object->perforations.push_back(
            Perf{values[0], values[1] + left, values[2] + top, values[3] + left, values[4] + top});
    }

    while (NextLine(line)) {
        switch (level) {
            case Level::Top:
                if (line == "DISC" || line == "BUSDISC" || line == "RECT") {
                    CTemplateObject fresh;
                    const Level inner = line == "DISC"      ? Level::Disc
                                        : line == "BUSDISC" ? Level::BusDisc
                                                            : Level::Rect;
                    // After a broken block, reading resumes at the line after the one that failed.
                    // If that line is neither an object keyword nor END, the top level returns
                    // false.
                    ParseObject(inner, &fresh);  // kept with what it read, even when it broke off
                    objects.push_back(std::move(fresh));
                    continue;
                }
                if (line == "END") return true;
                return false;
            case Level::Disc:
            case Level::BusDisc:
            case Level::Rect:
                if (line == "PERF") {
                    // A failed perforation does not end the object by itself; the next line
                    // decides, and must be PERF or ENDOBJECT.
                    ParseObject(Level::Perforation, object);
                    continue;
                }
                if (line == "ENDOBJECT") return true;
                return false;
            case Level::Perforation:
                // Just one line may follow the five numbers, and it has to be the closing word.
                return line == "ENDPERF";
        }
    }
    // The text ran out before the block was closed, so a file without its final END is refused.
    return false;
}

// A template that cannot be loaded is reported and skipped, and the rest still load.
std::vector<CTemplateFile> LoadTemplates(const std::filesystem::path& folder,
                                         const std::function<void(const std::string&)>& onError) {
    std::vector<CTemplateFile> templates;
    auto loadOne = [&](const std::filesystem::path& path) {
        CTemplateFile file;
        if (file.Load(path)) {
            templates.push_back(std::move(file));
        } else if (onError) {
            onError("Error opening " + path.string() + " template file.");
        }
    };

    // The default template is index 0. Its name is matched exactly first, then without regard
    // to case; any other spelling of it is not loaded a second time.
    std::filesystem::path defaultPath = folder / "Default.tmp";
    std::vector<std::filesystem::path> others;
    std::error_code ec;
    bool exactDefault = std::filesystem::exists(defaultPath, ec);
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto& path = entry.path();
        if (LowerAscii(path.extension().string()) != ".tmp") continue;
        if (!entry.is_regular_file(ec)) continue;
        if (LowerAscii(path.filename().string()) == "default.tmp") {
            // If Default.tmp is absent, the first other spelling met, such as DEFAULT.TMP, takes
            // its place; further spellings are dropped by the continue below.
            if (!exactDefault) {
                defaultPath = path;
                exactDefault = true;
            }
            continue;
        }
        others.push_back(path);
    }
    // Tried even when no such file was found, so that a missing default is reported through
    // onError.
    loadOne(defaultPath);
    // Directory order is unspecified, so sorting keeps the list the same from run to run. Names
    // that differ only in case are ordered by their exact spelling.
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        const std::string la = LowerAscii(a.filename().string()), lb = LowerAscii(b.filename().string());
        return la != lb ? la < lb : a.filename() < b.filename();
    });
    for (const auto& path : others) loadOne(path);
    return templates;
}

}  // namespace brisquel::designer
