// Reads a stream of archive items whose kinds the input itself chooses: each item is preceded
// by one byte that selects what to read next. Checks what must hold for any input: strings come
// back as valid UTF-8 and survive a write and read of either string form, counts fit in the
// bytes left, a failure always has a reason, and the object tags read are rewritten to the same
// sequence of classes and read back with the writer's numbering.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/Reader.h"
#include "platform/archive/TextCodec.h"
#include "platform/archive/Writer.h"

namespace {

using brisquel::archive::ClassRef;
using brisquel::archive::Reader;
using brisquel::archive::Writer;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void AllowClasses(Reader& reader) {
    reader.AllowClass("CDrawRect", 0);
    reader.AllowClass("CDrawPoly", 0);
    reader.AllowClass("CDrawText", 0);
    reader.AllowClass("CDrawText", 1);
}

void CheckStringRoundTrip(const std::string& text) {
    Check(brisquel::archive::IsValidUtf8(text));
    Writer writer;
    writer.WriteString8(text);
    writer.WriteString16(text);
    Reader reader(writer.Bytes());
    Check(reader.ReadString() == text);
    Check(reader.ReadString() == text);
    Check(!reader.Failed() && reader.AtEnd());
}

void CheckTagRoundTrip(const std::vector<std::optional<ClassRef>>& tags, std::uint32_t nextIndex) {
    Writer writer;
    for (const auto& tag : tags) {
        if (tag) {
            writer.WriteObjectTag(tag->name, tag->schema);
        } else {
            writer.WriteNullObject();
        }
    }
    // A class record may repeat in the input (the writer never repeats one), so the rewrite
    // can only be shorter in indexes.
    Check(writer.NextIndex() <= nextIndex);
    Reader reader(writer.Bytes());
    AllowClasses(reader);
    for (const auto& tag : tags) {
        const auto again = reader.ReadObjectTag();
        Check(again.has_value() == tag.has_value());
        if (tag) Check(again->name == tag->name);
    }
    Check(!reader.Failed() && reader.AtEnd());
    Check(reader.NextIndex() == writer.NextIndex());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(std::span<const std::uint8_t>(data, size));
    AllowClasses(reader);
    std::vector<std::optional<ClassRef>> tags;
    std::size_t lastPosition = 0;
    while (!reader.Failed() && !reader.AtEnd()) {
        const std::uint8_t op = reader.ReadU8();
        switch (op % 12) {
            case 0:
                reader.ReadU8();
                break;
            case 1:
                reader.ReadU16();
                break;
            case 2:
                reader.ReadU32();
                break;
            case 3:
                reader.ReadI32();
                break;
            case 4:
                reader.ReadU64();
                break;
            case 5:
                reader.ReadFloat();
                break;
            case 6:
                reader.ReadDouble();
                break;
            case 7: {
                const std::string text = reader.ReadString();
                if (!reader.Failed()) CheckStringRoundTrip(text);
                break;
            }
            case 8: {
                const std::size_t minItemBytes = op / 12 % 8 + 1;
                const std::size_t count = reader.ReadCount(minItemBytes);
                if (!reader.Failed()) Check(count * minItemBytes <= reader.Remaining());
                break;
            }
            case 9: {
                auto tag = reader.ReadObjectTag();
                if (!reader.Failed()) tags.push_back(std::move(tag));
                break;
            }
            case 10: {
                const std::size_t count = reader.ReadU8();
                const auto block = reader.ReadBytes(count);
                if (!reader.Failed()) Check(block.size() == count);
                break;
            }
            default: {
                const auto block = reader.ReadBytes(reader.ReadU8());
                const std::string text(block.begin(), block.end());
                Check(brisquel::archive::IsValidUtf8(brisquel::archive::DecodeSystemText(text)));
                Check(brisquel::archive::Utf16ToUtf8(brisquel::archive::Utf8ToUtf16(text)) ==
                      brisquel::archive::DecodeSystemText(text));
                break;
            }
        }
        Check(reader.Position() >= lastPosition && reader.Position() <= size);
        lastPosition = reader.Position();
    }
    if (reader.Failed()) {
        Check(!reader.Error().empty() && reader.AtEnd());
    } else {
        CheckTagRoundTrip(tags, reader.NextIndex());
    }
    return 0;
}
