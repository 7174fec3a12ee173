/*
 * Turns a LabelContent into the bytes of a label file and back. Both directions walk the same
 * order: tag, template index, three sizes, then paper and objects for each area, then the data
 * fields. There are no field names in the stream, so a change to one side must be made in the
 * other. When reading, the tag picks the layout, which decides whether a template index is
 * expected and is passed on to each object; the loops stop once the reader has failed, and the
 * failure is reported at the end.
 */
#include "designer/document/LabelFile.h"

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {
namespace {

// Matches the exact class name and gives null for any other. A new class must be added here and in
// AllowObjectClasses.
std::unique_ptr<CDrawObj> CreateObject(std::string_view className) {
    if (className == "CDrawRect") return std::make_unique<CDrawRect>();
    if (className == "CDrawPoly") return std::make_unique<CDrawPoly>();
    if (className == "CDrawText") return std::make_unique<CDrawText>();
    return nullptr;
}

// Stores fourteen 32-bit values and two strings, which is what kMinDataFieldBytes counts; flags
// take a full 32-bit value, and the 64-bit serial goes low half first.
void WriteDataField(archive::Writer& out, const DATAFIELD& f) {
    out.WriteI32(f.dayNames ? 1 : 0);
    out.WriteI32(f.delimiter);
    out.WriteU32(f.discNumber);
    out.WriteU32(f.discCount);
    out.WriteI32(f.dataFileStep);
    out.WriteString16(f.dataFile);
    out.WriteU32(f.dataFileIndex);
    out.WriteU32(f.serialStep);
    out.WriteString16(f.label);
    out.WriteI32(f.kind);
    out.WriteI32(f.monthNames ? 1 : 0);
    out.WriteU32(static_cast<std::uint32_t>(f.serial));
    out.WriteU32(static_cast<std::uint32_t>(f.serial >> 32));
    out.WriteI32(f.seconds ? 1 : 0);
    out.WriteI32(f.hours24 ? 1 : 0);
    out.WriteI32(f.twoDigitYear ? 1 : 0);
}

DATAFIELD ReadDataField(archive::Reader& in) {
    DATAFIELD f;
    f.dayNames = in.ReadI32() != 0;
    const std::int32_t delimiter = in.ReadI32();
    // An out-of-range delimiter falls back to DelimitLine instead of failing the file; an unknown
    // kind below likewise becomes DFT_NONE.
    f.delimiter = (delimiter >= DelimitLine && delimiter <= DelimitSemicolon) ? delimiter : DelimitLine;
    f.discNumber = in.ReadU32();
    f.discCount = in.ReadU32();
    f.dataFileStep = in.ReadI32();
    f.dataFile = in.ReadString();
    f.dataFileIndex = in.ReadU32();
    f.serialStep = in.ReadU32();
    f.label = in.ReadString();
    const std::int32_t kind = in.ReadI32();
    f.kind = (kind >= DFT_YEAR && kind <= DFT_DATAFILE) ? kind : DFT_NONE;
    f.monthNames = in.ReadI32() != 0;
    // The halves are read in separate statements because their order in the stream matters; low 5
    // and high 1 give 4294967301.
    const std::uint64_t low = in.ReadU32();
    const std::uint64_t high = in.ReadU32();
    f.serial = low | (high << 32);
    f.seconds = in.ReadI32() != 0;
    f.hours24 = in.ReadI32() != 0;
    f.twoDigitYear = in.ReadI32() != 0;
    return f;
}

// A data-field record holds at least its fixed fields and two empty strings.
constexpr std::size_t kMinDataFieldBytes = 14 * 4 + 2 * 4;

}  // namespace

// Must run before the first object tag is read. Schema 0 is the one WriteObjectList puts in each
// tag.
void AllowObjectClasses(archive::Reader& in) {
    for (const char* name : {"CDrawRect", "CDrawPoly", "CDrawText"}) in.AllowClass(name, 0);
}

void WriteObjectList(archive::Writer& out, const ObjectList& objects) {
    out.WriteCount(objects.size());
    for (const auto& object : objects) {
        out.WriteObjectTag(object->ClassName(), 0);
        object->Serialize(out);
    }
}

// After a failure this returns the objects gathered so far, so the caller has to check
// in.Failed().
ObjectList ReadObjectList(archive::Reader& in, LabelLayout layout) {
    ObjectList objects;
    const std::size_t count = in.ReadCount(2);
    objects.reserve(count);
    for (std::size_t i = 0; i < count && !in.Failed(); ++i) {
        const auto classRef = in.ReadObjectTag();
        if (!classRef) {
            // A missing class means either a failed read or a stored null; only the null needs its
            // own error, and the earlier one is left as it was.
            if (!in.Failed()) in.Fail("a label object list holds a null object");
            break;
        }
        auto object = CreateObject(classRef->name);
        if (!object) {
            in.Fail("unknown object class " + classRef->name);
            break;
        }
        object->Serialize(in, layout);
        objects.push_back(std::move(object));
    }
    return objects;
}

std::vector<std::uint8_t> WriteLabelFile(const LabelContent& content) {
    archive::Writer out;
    out.WriteString16(kLabelTag);
    // A label without a template index is stored with 0, so it reads back as index 0, not as
    // absent.
    out.WriteI32(content.templateIndex.value_or(0));
    out.WriteDouble(content.outerDiameter);
    out.WriteDouble(content.innerDiameter);
    out.WriteDouble(content.bandHeight);
    for (int area = 0; area < kAreaCount; ++area) {
        content.papers[area].Serialize(out);
        WriteObjectList(out, content.objects[area]);
    }
    out.WriteI32(static_cast<std::int32_t>(content.dataFields.size()));
    for (const auto& field : content.dataFields) WriteDataField(out, field);
    return out.TakeBytes();
}

LabelReadResult ReadLabelFile(std::span<const std::uint8_t> bytes, const ForeignFilePrompter& prompter,
                              LabelContent& content, std::string* error) {
    content = LabelContent();
    // A new LabelContent carries the current tag; clearing it leaves an empty file with no tag.
    content.tag.clear();
    if (bytes.empty()) return LabelReadResult::Read;

    archive::Reader in(bytes);
    AllowObjectClasses(in);
    content.tag = in.ReadString();
    // Only the first ten characters count, so any version suffix passes without a question. An
    // unreadable tag skips the question and ends as Failed.
    if (!in.Failed() && content.tag.compare(0, 10, "Glimmerpad") != 0) {
        if (!prompter || !prompter(kForeignFileQuestion)) return LabelReadResult::Declined;
    }
    // A foreign tag the user accepted gets the full layout.
    const LabelLayout layout = LayoutOfTag(content.tag);
    if (layout != LabelLayout::V15) content.templateIndex = in.ReadI32();
    content.outerDiameter = in.ReadDouble();
    content.innerDiameter = in.ReadDouble();
    content.bandHeight = in.ReadDouble();
    for (int area = 0; area < kAreaCount && !in.Failed(); ++area) {
        content.papers[area].Serialize(in);
        content.objects[area] = ReadObjectList(in, layout);
    }
    const std::int32_t fieldCount = in.ReadI32();
    // A record takes at least 64 bytes, so with 200 bytes left a count of 3 passes and 4 fails
    // before any record is read.
    if (!in.Failed() &&
        (fieldCount < 0 || static_cast<std::size_t>(fieldCount) > in.Remaining() / kMinDataFieldBytes))
        in.Fail("data-field count larger than the file");
    for (std::int32_t i = 0; i < fieldCount && !in.Failed(); ++i)
        content.dataFields.push_back(ReadDataField(in));

    if (in.Failed()) {
        if (error) *error = in.Error();
        return LabelReadResult::Failed;
    }
    return LabelReadResult::Read;
}

}  // namespace brisquel::designer
