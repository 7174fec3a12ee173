/*
 * Turns a label's content into JSON by appending to a single string from front to back. The
 * document's own fields come first, then each area with its paper and objects, then the data
 * fields. Small helpers turn one value into JSON text, and a field writer puts keys and commas
 * around them. Brackets and braces are written by the calling code, so each opening one must be
 * matched by hand further down.
 */
#include "tools/qlbdump/LabelJson.h"

#include <charconv>
#include <cstdio>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::tools {
namespace {

// Returns the text with its surrounding quotes, escaping what JSON doesn't allow inside a string.
// Keys and values both pass through here.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as a negative char, a byte of 0x80 or more would pass the test
    // for control characters below. This way the bytes of UTF-8 text are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// JSON has no hexadecimal numbers, so the value becomes a quoted string with eight digits:
// 0xFF1E5AA8 gives "0xFF1E5AA8", and 0 gives "0x00000000".
std::string Hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\"0x%08X\"", value);
    return buffer;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the string's end has to come from result.ptr. Unlike
    // printf it also ignores the locale, which keeps the decimal point a point.
    return std::string(buffer, result.ptr);
}

std::string Pair(long long a, long long b) {
    std::string out = "[";
    out += std::to_string(a);
    out += ", ";
    out += std::to_string(b);
    out += "]";
    return out;
}

// Writes "key": value pairs separated by commas.
class Fields {
public:
    // Keeps a reference to the caller's string, which must outlive this object. The caller may
    // append to that string in between, and the next field simply follows. Each JSON object needs
    // a Fields of its own, as the first key must come without a comma.
    explicit Fields(std::string& out) : out_(out) {}
    // The value goes in as it stands, so it must already be valid JSON: a number, null, an array
    // or a quoted string. The other writers convert their value and end up here, and returning the
    // object lets calls be chained.
    Fields& Raw(const char* key, const std::string& value) {
        if (!first_) out_ += ", ";
        out_ += Quote(key);
        out_ += ": ";
        out_ += value;
        first_ = false;
        return *this;
    }
    Fields& Int(const char* key, long long value) { return Raw(key, std::to_string(value)); }
    Fields& Real(const char* key, double value) { return Raw(key, Number(value)); }
    Fields& Text(const char* key, const std::string& value) { return Raw(key, Quote(value)); }
    Fields& Colour(const char* key, std::uint32_t value) { return Raw(key, Hex(value)); }

private:
    std::string& out_;
    bool first_ = true;
};

// Writes the fields shared by all drawing objects, then those of the rectangle, polygon or text
// class. An object of another class gets the shared fields alone.
std::string ObjectJson(const designer::CDrawObj& o) {
    std::string out = "{";
    Fields f(out);
    f.Text("class", std::string(o.ClassName()));
    // Joins two pairs into one array of four by dropping the first one's closing bracket and the
    // second one's opening bracket. Left -690, top 690, right 690 and bottom -690 give [-690, 690,
    // 690, -690].
    std::string position = Pair(o.position.left, o.position.top);
    position.pop_back();
    position += ", ";
    position += Pair(o.position.right, o.position.bottom).substr(1);
    f.Raw("position", position);
    f.Int("flags", o.flags)
        .Int("dashStyle", o.dashStyle)
        .Int("dashCap", o.dashCap)
        .Int("fillKind", o.fillKind);
    f.Int("reserved", o.reserved).Int("fillTransparency", o.fillTransparency);
    f.Colour("fillColour", o.fillColour).Colour("fillColour2", o.fillColour2);
    f.Colour("lineColour", o.lineColour).Colour("lineColour2", o.lineColour2);
    f.Int("lineWidth", o.lineWidth)
        .Int("gradientDirection", o.gradientDirection)
        .Int("hatchStyle", o.hatchStyle);
    f.Int("leftArrowSize", o.leftArrowSize).Int("rightArrowSize", o.rightArrowSize);
    f.Int("leftArrow", o.leftArrow).Int("rightArrow", o.rightArrow).Text("picturePath", o.picturePath);
    f.Int("pictureWrapMode", o.pictureWrapMode).Int("gradientCentreSwap", o.gradientCentreSwap);
    f.Int("pictureFit", o.pictureFit)
        .Int("lineFillKind", o.lineFillKind)
        .Int("lineGradientMode", o.lineGradientMode);
    if (const auto* r = dynamic_cast<const designer::CDrawRect*>(&o)) {
        f.Int("shape", r->shape).Raw("roundness", Pair(r->roundness.x, r->roundness.y));
        f.Real("startAngle", r->startAngle).Real("endAngle", r->endAngle);
        f.Real("thicknessX", r->thicknessX).Real("thicknessY", r->thicknessY);
    } else if (const auto* p = dynamic_cast<const designer::CDrawPoly*>(&o)) {
        // The capacity is written as stored, while the array below follows the real number of
        // points and becomes [] when there are none.
        f.Int("polyShape", p->polyShape).Int("capacity", p->capacity);
        std::string points = "[";
        for (std::size_t i = 0; i < p->points.size(); ++i) {
            if (i) points += ", ";
            points += Pair(p->points[i].x, p->points[i].y);
        }
        points += "]";
        f.Raw("points", points);
    } else if (const auto* t = dynamic_cast<const designer::CDrawText*>(&o)) {
        f.Real("rotation", t->rotation).Text("text", t->text).Colour("textColour", t->textColour);
        f.Text("fontName", t->fontName).Int("fontSize", t->fontSize).Int("fontStyle", t->fontStyle);
        f.Int("pathStyle", t->pathStyle)
            .Int("justification", t->justification)
            .Int("transparency", t->transparency);
        f.Int("edgeStyle", t->edgeStyle).Colour("edgeColour", t->edgeColour).Int("edgeSize", t->edgeSize);
        f.Int("edgeBlur", t->edgeBlur).Int("edgeTransparency", t->edgeTransparency).Int("shadow", t->shadow);
        f.Int("shadowX", t->shadowX).Int("shadowY", t->shadowY).Int("shadowBlur", t->shadowBlur);
        f.Int("shadowTransparency", t->shadowTransparency)
            .Int("tracking", t->tracking)
            .Int("leading", t->leading);
        f.Text("faceReserveString", t->faceReserveString).Colour("faceReserveColour", t->faceReserveColour);
        f.Int("faceReserveKind", t->faceReserveKind).Int("faceReserveValue", t->faceReserveValue);
        f.Text("edgeReserveString", t->edgeReserveString).Colour("edgeReserveColour", t->edgeReserveColour);
        f.Int("edgeReserveKind", t->edgeReserveKind).Int("edgeReserveValue", t->edgeReserveValue);
        f.Int("styleReserve", t->styleReserve);
    }
    return out + "}";
}

}  // namespace

// Pointers in the object lists are dereferenced without a test, so each must point to an object.
std::string LabelToJson(const designer::LabelContent& c) {
    std::string out = "{\n  ";
    Fields doc(out);
    doc.Text("tag", c.tag);
    // An unset index is written as null, so the key is present either way and differs from index
    // 0.
    doc.Raw("templateIndex", c.templateIndex ? std::to_string(*c.templateIndex) : "null");
    doc.Real("outerDiameter", c.outerDiameter)
        .Real("innerDiameter", c.innerDiameter)
        .Real("bandHeight", c.bandHeight);
    // From here the outer keys are written by hand. The leading comma is right because doc has
    // already written fields, and doc must not be used again inside the nested parts.
    out += ",\n  \"areas\": [";
    for (int area = 0; area < designer::kAreaCount; ++area) {
        const auto& p = c.papers[area];
        out += area ? ",\n    {" : "\n    {";
        out += "\"paper\": {";
        // A new Fields starts without a comma, as needed just after the opening brace.
        Fields paper(out);
        paper.Int("hatchStyle", p.hatchStyle).Colour("colour", p.colour).Colour("colour2", p.colour2);
        paper.Text("picturePath", p.picturePath).Int("offsetX", p.offsetX).Int("offsetY", p.offsetY);
        paper.Real("scale", p.scale).Int("wrapMode", p.wrapMode).Int("fit", p.fit);
        out += "},\n     \"objects\": [";
        for (std::size_t i = 0; i < c.objects[area].size(); ++i) {
            // The comma goes before every entry but the first, so an empty list gives [] with no
            // stray comma.
            out += i ? ",\n       " : "\n       ";
            out += ObjectJson(*c.objects[area][i]);
        }
        out += "]}";
    }
    out += "],\n  \"dataFields\": [";
    for (std::size_t i = 0; i < c.dataFields.size(); ++i) {
        const auto& d = c.dataFields[i];
        out += i ? ",\n    {" : "\n    {";
        Fields field(out);
        field.Text("label", d.label)
            .Int("kind", d.kind)
            .Int("discNumber", d.discNumber)
            .Int("discCount", d.discCount);
        field.Text("dataFile", d.dataFile)
            .Int("delimiter", d.delimiter)
            .Raw("serial", std::to_string(d.serial));
        field.Int("serialStep", d.serialStep)
            .Int("dataFileIndex", d.dataFileIndex)
            .Int("dataFileStep", d.dataFileStep);
        field.Int("twoDigitYear", d.twoDigitYear).Int("monthNames", d.monthNames).Int("dayNames", d.dayNames);
        field.Int("hours24", d.hours24).Int("seconds", d.seconds);
        // Fields writes no braces, so the record is closed here.
        out += "}";
    }
    return out + "]\n}\n";
}

}  // namespace brisquel::tools
