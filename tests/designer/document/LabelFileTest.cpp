/*
 * Checks that labels turn into the expected bytes and that such bytes turn back into the same
 * label. The layout tests build expected bytes by hand with B and compare them with
 * WriteLabelFile, so a mistake shared by writer and reader still shows. The others write a
 * LabelContent, often patch, cut or re-tag the bytes, and hand them to ReadLabelFile, which
 * answers Read, Declined or Failed. Many offsets rest on fixed sizes: a tag of 32 bytes, a
 * template index of 4, three measures of 24, then for each of three areas a paper and its object
 * list, and at the end the data fields.
 */
#include "designer/document/LabelFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little builders for expected bytes, written apart from the archive writer.
struct B {
    Bytes b;
    // push_back returns nothing, so the comma operator hands back the builder and lets calls be
    // chained.
    B& u8(std::uint8_t v) { return b.push_back(v), *this; }
    // Low byte first; the wider builders are made from this one, so they are little-endian too.
    B& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    B& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    B& f64(double d) {
        std::uint64_t v;
        // Copies the bit pattern of the double; a cast would convert the value to a whole number.
        std::memcpy(&v, &d, 8);
        return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
    }
    B& wstr(const std::string& ascii) {
        // A string is the mark FF, FFFE, a length byte and two bytes per character. The 14
        // characters of a tag such as Glimmerpad_1.7 take 4 + 28 = 32 bytes, and an empty string
        // takes 4. The single length byte limits this builder to short strings.
        u8(0xFF).u16(0xFFFE).u8(static_cast<std::uint8_t>(ascii.size()));
        for (char c : ascii) u16(static_cast<std::uint8_t>(c));
        return *this;
    }
    B& emptyPaper() {
        // Comes to 37 bytes, the number the offsets in the tests below count for each empty paper:
        // six dwords, an empty string of 4, a double and a single byte.
        return u32(0xFFFFFFFF).u32(0xFFFFFF).u32(0).wstr("").u32(0).u32(0).f64(1.0).u32(4).u8(1);
    }
};

TEST(LabelFile, EmptyLabelIs181BytesExactly) {
    LabelContent content;
    content.templateIndex = 2;
    content.outerDiameter = 4.7;
    content.innerDiameter = 1.45;
    content.bandHeight = 4.72;
    B expected;
    expected.wstr("Glimmerpad_1.7").u32(2).f64(4.7).f64(1.45).f64(4.72);
    // Each area is a paper of 37 bytes and an object count of 2. The whole file is 32 + 4 + 24 + 3
    // x 39 + 4 = 181 bytes, the last 4 being the count of data fields.
    for (int area = 0; area < 3; ++area) expected.emptyPaper().u16(0);
    expected.u32(0);
    const Bytes bytes = WriteLabelFile(content);
    EXPECT_EQ(bytes.size(), 181u);
    EXPECT_EQ(bytes, expected.b);
}

// The common part of a default object at a given position.
void DefaultCommonPart(B& b, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t bo) {
    b.u32(l).u32(t).u32(r).u32(bo);
    b.u8(7).u8(0).u8(0).u8(0).u8(0).u8(0);  // flags, dash, cap, fill kind, reserved, transparency
    b.u32(0xFFFFFFFF).u32(0x000000FF).u32(0x000000FF).u32(0x000000FF);  // A,R,G,B bytes: white, then black x3
    b.u8(1).u8(2).u32(0).u8(2).u8(4).u8(241).u8(19);                    // width, direction, hatch, arrows
    b.wstr("").u8(4).u8(0).u8(1).u8(0).u8(2);  // picture, wrap, swap, fit, line fill, line gradient
}

TEST(LabelFile, FirstAndSecondRectangleTagsAndNumbering) {
    LabelContent content;
    content.templateIndex = 0;
    content.objects[0].push_back(std::make_unique<CDrawRect>(LabelRect{-10, 20, 30, -40}));
    content.objects[2].push_back(std::make_unique<CDrawRect>(LabelRect{1, 2, 3, 4}));
    const Bytes bytes = WriteLabelFile(content);

    B rect;
    // One object, then the mark for a class not met before, schema 0 and the length of the class
    // name, which follows in single bytes.
    rect.u16(1).u16(0xFFFF).u16(0).u16(9);
    for (char c : std::string("CDrawRect")) rect.u8(static_cast<std::uint8_t>(c));
    DefaultCommonPart(rect, -10, 20, 30, -40);
    rect.u32(0).u32(100).u32(100);
    const float angles[] = {90.0f, 0.0f, 40.0f, 40.0f};
    for (float f : angles) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        rect.u32(v);
    }
    // Skips the tag, the template index, the three measures and the first paper: the list of area
    // 0 starts at byte 97.
    const std::size_t firstList = 32 + 4 + 24 + 37;
    ASSERT_GE(bytes.size(), firstList + rect.b.size());
    EXPECT_EQ(Bytes(bytes.begin() + firstList, bytes.begin() + firstList + rect.b.size()), rect.b);

    // Class 1, object 2 in area 0; the second rectangle in area 2 refers to class 1.
    const std::size_t secondList = firstList + rect.b.size() + 37 + 2 + 37;
    EXPECT_EQ(bytes[secondList], 1);         // count
    EXPECT_EQ(bytes[secondList + 2], 0x01);  // 0x8001
    EXPECT_EQ(bytes[secondList + 3], 0x80);
}

TEST(LabelFile, EverythingRoundTrips) {
    LabelContent content;
    content.templateIndex = 1;
    content.outerDiameter = 4.65;
    content.papers[1].hatchStyle = 52;
    // The umlaut here and the check mark in the text below need more than one byte in UTF-8, so a
    // string stored byte by byte as characters would come back changed.
    content.papers[1].picturePath = "/home/u/Bilder/grün.png";
    content.papers[2].scale = 2.5;
    auto poly = std::make_unique<CDrawPoly>(LabelRect{0, 0, 10, 10});
    poly->points = {{1, 2}, {3, -4}, {5, 6}};
    poly->capacity = 10;
    poly->polyShape = CDrawPoly::curve;
    auto text = std::make_unique<CDrawText>(LabelRect{-100, 50, 100, -50});
    text->text = "Disc /*TAG1*/\r\nZeile 2 ✓";
    text->tracking = -7;
    text->leading = 12;
    text->shadowX = -3;
    text->edgeColour = 0x00112233;
    content.objects[0].push_back(std::move(poly));
    content.objects[0].push_back(std::move(text));
    DATAFIELD field;
    field.label = "/*TAG1*/";
    field.kind = DFT_SERIAL;
    // Needs both halves of the 64-bit number: a reader that dropped the high one would return 5.
    field.serial = (std::uint64_t{1} << 32) + 5;
    field.dataFile = "data.csv";
    content.dataFields.push_back(field);

    const Bytes bytes = WriteLabelFile(content);
    LabelContent back;
    std::string error;
    ASSERT_EQ(ReadLabelFile(bytes, nullptr, back, &error), LabelReadResult::Read) << error;
    EXPECT_EQ(back.tag, "Glimmerpad_1.7");
    EXPECT_EQ(back.templateIndex, 1);
    EXPECT_EQ(back.papers, content.papers);
    EXPECT_EQ(back.dataFields, content.dataFields);
    ASSERT_EQ(back.objects[0].size(), 2u);
    // A cast to a reference throws if the object came back as another class, so the test fails
    // instead of reading through a null pointer.
    const auto& p = dynamic_cast<const CDrawPoly&>(*back.objects[0][0]);
    EXPECT_EQ(p.points, (std::vector<LabelPoint>{{1, 2}, {3, -4}, {5, 6}}));
    EXPECT_EQ(p.polyShape, CDrawPoly::curve);
    const auto& t = dynamic_cast<const CDrawText&>(*back.objects[0][1]);
    EXPECT_EQ(t.text, "Disc /*TAG1*/\r\nZeile 2 ✓");
    EXPECT_EQ(t.tracking, -7);
    EXPECT_EQ(t.leading, 12);
    EXPECT_EQ(t.shadowX, -3);
    EXPECT_EQ(t.edgeColour, 0x00112233u);
    // Nothing in this test sets the ratio; it matches the rectangle, 200 wide and 100 high.
    EXPECT_DOUBLE_EQ(t.aspectRatio, 2.0);
    // Covers the fields that are not compared one by one above.
    EXPECT_EQ(WriteLabelFile(back), bytes);  // and writes back byte for byte
}

TEST(LabelFile, SerialAboveTwoToThe32IsWrittenAsLowAndHigh) {
    LabelContent content;
    DATAFIELD field;
    field.serial = (std::uint64_t{1} << 32) + 5;
    content.dataFields.push_back(field);
    const Bytes bytes = WriteLabelFile(content);
    // The serial's two dwords sit 16 and 12 bytes before the record's end.
    const std::size_t end = bytes.size();
    // The data fields close the file, so the place is counted from the end. The low dword comes
    // first, and only the lowest byte of each is looked at: 5 and 1.
    EXPECT_EQ(bytes[end - 20], 5);
    EXPECT_EQ(bytes[end - 16], 1);
}

// A text object written in the older layouts: no template index in 1.5, no tracking and
// leading in 1.5 and 1.6.
Bytes OldFile(const std::string& tag) {
    LabelContent content;
    auto text = std::make_unique<CDrawText>(LabelRect{0, 0, 10, 10});
    // Values other than 0, so that tracking or leading read by mistake from an older layout would
    // show up.
    text->tracking = 9;
    text->leading = 9;
    content.objects[0].push_back(std::move(text));
    Bytes full = WriteLabelFile(content);
    Bytes bytes;
    B head;
    head.wstr(tag);
    bytes = head.b;
    std::size_t pos = 32;  // after the full tag
    // Layout 1.5 goes from the tag straight to the measures, so the 4 bytes of the template index
    // are left out for it.
    if (tag != "Glimmerpad_1.5") bytes.insert(bytes.end(), full.begin() + pos, full.begin() + pos + 4);
    pos += 4;
    // Everything up to the end of the text object, without its last 8 bytes.
    const std::size_t textEnd = full.size() - 4 - 2 * 39;
    bytes.insert(bytes.end(), full.begin() + pos, full.begin() + textEnd - 8);
    bytes.insert(bytes.end(), full.begin() + textEnd, full.end());
    return bytes;
}

TEST(LabelFile, OlderLayoutsReadAndSaveAsTheFullOne) {
    for (const std::string tag : {"Glimmerpad_1.5", "Glimmerpad_1.6"}) {
        LabelContent back;
        std::string error;
        ASSERT_EQ(ReadLabelFile(OldFile(tag), nullptr, back, &error), LabelReadResult::Read) << tag << error;
        // For 1.5 the index stays unset rather than becoming 0, which is a valid index.
        EXPECT_EQ(back.templateIndex.has_value(), tag == "Glimmerpad_1.6");
        const auto& t = dynamic_cast<const CDrawText&>(*back.objects[0][0]);
        EXPECT_EQ(t.tracking, 0);
        EXPECT_EQ(t.leading, 0);
        const Bytes saved = WriteLabelFile(back);
        LabelContent again;
        ASSERT_EQ(ReadLabelFile(saved, nullptr, again), LabelReadResult::Read);
        // A save always uses the newest layout, so the old tag must not be carried over to data
        // that no longer fits it.
        EXPECT_EQ(again.tag, "Glimmerpad_1.7");
    }
}

TEST(LabelFile, ClipboardObjectsAlwaysHaveTheFullLayout) {
    ObjectList objects;
    auto text = std::make_unique<CDrawText>();
    text->tracking = 5;
    objects.push_back(std::move(text));
    archive::Writer out;
    WriteObjectList(out, objects);
    archive::Reader in(out.Bytes());
    AllowObjectClasses(in);
    // A bare object list has no tag to tell its layout, so the caller names it.
    const ObjectList back = ReadObjectList(in, LabelLayout::Full);
    ASSERT_FALSE(in.Failed()) << in.Error();
    EXPECT_EQ(dynamic_cast<const CDrawText&>(*back[0]).tracking, 5);
}

TEST(LabelFile, ForeignTagAsksAndHonoursTheAnswer) {
    B file;
    file.wstr("SomethingElse");
    const Bytes rest(WriteLabelFile(LabelContent{}));
    // The first 32 bytes are the usual tag; dropping them puts the foreign tag in front of
    // otherwise good data.
    file.b.insert(file.b.end(), rest.begin() + 32, rest.end());
    std::vector<std::string> asked;
    LabelContent content;
    EXPECT_EQ(ReadLabelFile(
                  file.b, [&](const std::string& q) { return asked.push_back(q), false; }, content),
              LabelReadResult::Declined);
    // Comparing the whole list also proves that the question was asked exactly once.
    EXPECT_EQ(asked, std::vector<std::string>{kForeignFileQuestion});
    EXPECT_EQ(ReadLabelFile(
                  file.b, [](const std::string&) { return true; }, content),
              LabelReadResult::Read);

    B known;  // a tag that starts with the designer's word is read without a question
    known.wstr("Glimmerpad_9.9");
    known.b.insert(known.b.end(), rest.begin() + 32, rest.end());
    // No callback is passed, since a tag with this beginning never leads to a question, even with
    // an unknown number after it.
    EXPECT_EQ(ReadLabelFile(known.b, nullptr, content), LabelReadResult::Read);
}

TEST(LabelFile, EmptyFileIsAnEmptyLabel) {
    LabelContent content;
    // No bytes at all is a success, which is why the truncation test below starts at a length of
    // 1.
    EXPECT_EQ(ReadLabelFile({}, nullptr, content), LabelReadResult::Read);
    EXPECT_TRUE(content.objects[0].empty());
}

TEST(LabelFile, EveryTruncationFailsCleanly) {
    LabelContent content;
    // Text, polygon and data field are all present, so the cuts also fall inside each of these
    // records.
    content.objects[1].push_back(std::make_unique<CDrawText>());
    auto poly = std::make_unique<CDrawPoly>();
    poly->points = {{1, 1}, {2, 2}};
    content.objects[2].push_back(std::move(poly));
    content.dataFields.push_back(DATAFIELD{});
    const Bytes bytes = WriteLabelFile(content);
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        LabelContent back;
        EXPECT_EQ(ReadLabelFile(std::span(bytes.data(), n), nullptr, back), LabelReadResult::Failed) << n;
    }
}

TEST(LabelFile, MalformedFilesFail) {
    const Bytes good = WriteLabelFile(LabelContent{});
    // Byte 97, where the empty object count of area 0 stands.
    const std::size_t firstCount = 32 + 4 + 24 + 37;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Replaces the two bytes at the given place with a sequence of any length and keeps the rest,
    // so a broken object list can take the place of an empty one.
    auto patched = [&](std::size_t at, Bytes with) {
        Bytes b;
        for (std::size_t i = 0; i < at; ++i) b.push_back(good[i]);
        for (std::uint8_t byte : with) b.push_back(byte);
        for (std::size_t i = at + 2; i < good.size(); ++i) b.push_back(good[i]);
        return b;
    };
    B unknown;
    unknown.u16(1).u16(0xFFFF).u16(0).u16(7);
    for (char c : std::string("CObject")) unknown.u8(static_cast<std::uint8_t>(c));
    // The class name is a known one here; the schema number 1 is the only thing wrong.
    B schema;
    schema.u16(1).u16(0xFFFF).u16(1).u16(9);
    for (char c : std::string("CDrawRect")) schema.u8(static_cast<std::uint8_t>(c));
    B huge;
    // A count of FFFF announces a 32-bit count after it. The reader has to fail on the missing
    // data and must not reserve room for 4294967280 objects first.
    huge.u16(0xFFFF).u32(0xFFFFFFF0);
    B backReference;
    // Without the high bit the tag refers to an object read earlier, unlike 0x8001, which names a
    // class. Nothing has been read at this point, and an object must not appear twice in a list.
    backReference.u16(1).u16(0x0001);
    // Drops the data field count, the last 4 bytes of the file, to put a huge one in its place.
    Bytes hugeFields(good.begin(), good.end() - 4);
    B fieldCount;
    fieldCount.u32(0x7FFFFFFF);
    hugeFields.insert(hugeFields.end(), fieldCount.b.begin(), fieldCount.b.end());

    const Case cases[] = {{"UnknownClass", patched(firstCount, unknown.b)},
                          {"SchemaNotZero", patched(firstCount, schema.b)},
                          {"HugeObjectCount", patched(firstCount, huge.b)},
                          {"ObjectBackReference", patched(firstCount, backReference.b)},
                          {"HugeDataFieldCount", hugeFields}};
    for (const auto& c : cases) {
        LabelContent back;
        std::string error;
        EXPECT_EQ(ReadLabelFile(c.bytes, nullptr, back, &error), LabelReadResult::Failed) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(LabelFile, OutOfRangeValuesAreClampedOnLoad) {
    LabelContent content;
    content.papers[0].hatchStyle = 99;
    auto text = std::make_unique<CDrawText>();
    text->fontSize = 1'000'000;
    text->transparency = 250;
    text->hatchStyle = 77;
    content.objects[0].push_back(std::move(text));
    LabelContent back;
    ASSERT_EQ(ReadLabelFile(WriteLabelFile(content), nullptr, back), LabelReadResult::Read);
    // A hatch style out of range becomes -1 instead of the nearest valid one, while font size and
    // transparency below stop at their upper limits.
    EXPECT_EQ(back.papers[0].hatchStyle, -1);
    const auto& t = dynamic_cast<const CDrawText&>(*back.objects[0][0]);
    EXPECT_EQ(t.fontSize, CDrawText::kMaxFontSize);
    EXPECT_EQ(t.transparency, 100);
    EXPECT_EQ(t.hatchStyle, -1);
}

}  // namespace
}  // namespace brisquel::designer
