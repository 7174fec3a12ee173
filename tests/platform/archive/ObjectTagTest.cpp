/*
 * Checks the tags that introduce objects in an archive, on both the writing and the reading side.
 * Writer output is compared with bytes laid out by hand and then read back, while the refusal and
 * schema tests feed hand-made records straight to a Reader. Classes and objects draw their indexes
 * from one counter starting at 1. Writer and reader each keep their own count, so a class
 * reference resolves only if tags are read in the order they were written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"
#include "tests/platform/archive/ArchiveBytes.h"

namespace brisquel::archive {
namespace {

using test::Bytes;
using test::Of;
using test::operator+;

// Builds a new-class tag by hand: the word 0xFFFF, then schema and name length as 16-bit words,
// low byte first, then the name without a terminator. ClassRecord("CDrawText", 2) gives FF FF 02
// 00 09 00 and nine letters. The length's high byte is fixed at 0, so names must stay under 256
// bytes.
Bytes ClassRecord(std::string_view name, int schema = 0) {
    return Of({0xFF, 0xFF, schema & 0xFF, schema >> 8, static_cast<int>(name.size()), 0}) + Of(name);
}

Reader ShapeReader(const Bytes& bytes) {
    Reader reader(bytes);
    reader.AllowClass("CDrawRect", 0);
    reader.AllowClass("CDrawPoly", 0);
    reader.AllowClass("CDrawText", 0);
    return reader;
}

TEST(ObjectTag, OneNumberingOfClassesAndObjectsAcrossTheArchive) {
    // Objects interleaved with their own fields; a null object in between takes no index.
    const std::vector<std::string> sequence = {"CDrawRect", "CDrawText", "CDrawRect", "",
                                               "CDrawPoly", "CDrawText", "CDrawPoly"};
    Writer writer;
    std::uint32_t field = 100;
    for (const auto& name : sequence) {
        if (name.empty()) {
            writer.WriteNullObject();
        } else {
            writer.WriteObjectTag(name, 0);
            writer.WriteU32(field++);
        }
    }
    // Rect: class 1, object 2. Text: class 3, object 4. Rect again: object 5.
    // Poly: class 6, object 7. Text again: object 8. Poly again: object 9.
    const Bytes expected = ClassRecord("CDrawRect") + Of({100, 0, 0, 0}) + ClassRecord("CDrawText") +
                           Of({101, 0, 0, 0}) + Of({0x01, 0x80, 102, 0, 0, 0}) + Of({0x00, 0x00}) +
                           ClassRecord("CDrawPoly") + Of({103, 0, 0, 0}) + Of({0x03, 0x80, 104, 0, 0, 0}) +
                           Of({0x06, 0x80, 105, 0, 0, 0});
    // A known class is written as 0x8000 plus its index, low byte first, so 01 80, 03 80 and 06 80
    // stand for classes 1, 3 and 6. Three classes and six objects use up indexes 1 to 9, which
    // leaves 10 as the next.
    EXPECT_EQ(writer.Bytes(), expected);
    EXPECT_EQ(writer.NextIndex(), 10u);

    Reader reader = ShapeReader(writer.Bytes());
    field = 100;
    for (const auto& name : sequence) {
        const auto ref = reader.ReadObjectTag();
        if (name.empty()) {
            EXPECT_FALSE(ref.has_value());
        } else {
            // An assertion rather than an expectation, because the lines below dereference ref.
            ASSERT_TRUE(ref.has_value()) << reader.Error();
            EXPECT_EQ(ref->name, name);
            EXPECT_EQ(ref->schema, 0);
            EXPECT_EQ(reader.ReadU32(), field++);
        }
    }
    EXPECT_FALSE(reader.Failed()) << reader.Error();
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.NextIndex(), 10u);
}

TEST(ObjectTag, LongFormOnceTheClassIndexPasses0x7FFE) {
    // Objects of one class take indexes 2..0x7FFE, so the next class gets 0x7FFF, which a
    // short tag cannot carry (0x8000 | 0x7FFF is the new-class word).
    Writer writer;
    writer.WriteObjectTag("CDrawRect", 0);  // class 1, object 2
    while (writer.NextIndex() < 0x7FFF) writer.WriteObjectTag("CDrawRect", 0);
    ASSERT_EQ(writer.NextIndex(), 0x7FFFu);
    writer.WriteObjectTag("CDrawPoly", 0);  // class 0x7FFF
    // Taken after the record that introduces CDrawPoly, so the comparison below covers just the
    // two references that follow it.
    const std::size_t referenceAt = writer.Bytes().size();
    writer.WriteObjectTag("CDrawPoly", 0);
    writer.WriteObjectTag("CDrawRect", 0);  // class 1 keeps its short form
    const Bytes& bytes = writer.Bytes();
    // The long form is the word 0x7FFF followed by 32 bits, 0x80000000 plus the class index: FF
    // 7F, then FF 7F 00 80 for class 0x7FFF. The closing 01 80 is the short reference to class 1.
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(referenceAt), bytes.end()),
              Of({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x80}));

    Reader reader = ShapeReader(bytes);
    std::size_t rects = 0;
    std::vector<std::string> tail;
    while (!reader.AtEnd() && !reader.Failed()) {
        const auto ref = reader.ReadObjectTag();
        ASSERT_TRUE(ref.has_value()) << reader.Error();
        // Once tail has an entry, a CDrawRect goes there too, so the last one written is checked
        // for its place and not counted with the leading run.
        if (ref->name == "CDrawRect" && tail.empty()) {
            ++rects;
        } else {
            tail.push_back(ref->name);
        }
    }
    EXPECT_FALSE(reader.Failed()) << reader.Error();
    // Objects 2 to 0x7FFE inclusive make 0x7FFD.
    EXPECT_EQ(rects, 0x7FFDu);
    EXPECT_EQ(tail, (std::vector<std::string>{"CDrawPoly", "CDrawPoly", "CDrawRect"}));
    EXPECT_EQ(reader.NextIndex(), writer.NextIndex());
}

TEST(ObjectTag, RefusedTags) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* errorPart;
    } cases[] = {
        {"unknown class", ClassRecord("CFileDialog"), "CFileDialog"},
        {"allowed class, other schema", ClassRecord("CDrawRect", 1), "schema 1"},
        {"class name cut short", Of({0xFF, 0xFF, 0, 0, 9, 0}) + Of("CDraw"), "end of data"},
        {"object back-reference", ClassRecord("CDrawRect") + Of({0x02, 0x00}), "object index 2"},
        {"object back-reference, long form", ClassRecord("CDrawRect") + Of({0xFF, 0x7F, 0x02, 0, 0, 0}),
         "object index 2"},
        {"reference to a class never seen", Of({0x05, 0x80}), "class index 5"},
        {"class reference naming an object", ClassRecord("CDrawRect") + Of({0x02, 0x80}), "class index 2"},
        {"long class reference never seen", Of({0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80}), "class index 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases open with a valid record, so the bad tag is met on the second read. AtEnd
        // ends the loop if nothing is refused, and the expectation below then reports it.
        Reader reader = ShapeReader(c.bytes);
        while (!reader.Failed() && !reader.AtEnd()) reader.ReadObjectTag();
        EXPECT_TRUE(reader.Failed());
        EXPECT_NE(reader.Error().find(c.errorPart), std::string::npos) << reader.Error();
    }
}

TEST(ObjectTag, AcceptsEverySchemaAllowedForAClass) {
    const Bytes bytes = ClassRecord("CDrawText", 2) + ClassRecord("CDrawPoly", 0);
    Reader reader(bytes);
    reader.AllowClass("CDrawText", 1);
    reader.AllowClass("CDrawText", 2);
    reader.AllowClass("CDrawPoly", 0);
    const auto text = reader.ReadObjectTag();
    const auto poly = reader.ReadObjectTag();
    // Must come before the dereferences below, since a refused tag leaves its result empty.
    ASSERT_FALSE(reader.Failed()) << reader.Error();
    EXPECT_EQ(text->schema, 2);
    EXPECT_EQ(poly->name, "CDrawPoly");
}

}  // namespace
}  // namespace brisquel::archive
