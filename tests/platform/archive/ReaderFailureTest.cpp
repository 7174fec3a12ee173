/*
 * Feeds the Reader cut, oversized and malformed input and checks that it ends in a recorded
 * failure with empty or zero results. Failure is a lasting state of the Reader: the first reason
 * is kept and later reads yield nothing, so a caller can read a whole record and test Failed once
 * at the end. WriteRecord and ReadRecord are a matched pair whose items must stay in the same
 * order, and the truncation test runs them over each shorter prefix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"
#include "tests/platform/archive/ArchiveBytes.h"

namespace brisquel::archive {
namespace {

using test::Bytes;
using test::Of;
using test::operator+;
using test::Prefix;

// One record with every kind of item, as a caller would write and read it.
Bytes WriteRecord() {
    Writer writer;
    writer.WriteString16("Glimmerpad_1.7");
    writer.WriteI32(-7);
    writer.WriteDouble(4.6);
    writer.WriteCount(2);
    writer.WriteObjectTag("CDrawText", 0);
    writer.WriteU8(1);
    // The first character lies outside the basic plane, so it takes two UTF-16 units.
    writer.WriteString16("\xF0\x9F\x98\x80 label");
    writer.WriteObjectTag("CDrawText", 0);
    writer.WriteU8(2);
    // 300 does not fit in one byte, so the string needs a wider length field.
    writer.WriteString8(std::string(300, 'p'));
    writer.WriteNullObject();
    writer.WriteU16(0xBEEF);
    writer.WriteU64(1ull << 40);
    writer.WriteFloat(2.0f);
    writer.WriteU32(5);
    return writer.TakeBytes();
}

// Reads the record and tells whether every value came back.
bool ReadRecord(Reader& reader) {
    reader.AllowClass("CDrawText", 0);
    // Results are gathered with &=, which does not short-circuit, so each later read still runs
    // after a mismatch or a failure. With truncated input this also exercises the reads that
    // follow the first failure.
    bool same = reader.ReadString() == "Glimmerpad_1.7";
    same &= reader.ReadI32() == -7;
    same &= reader.ReadDouble() == 4.6;
    // The argument is a lower bound on the bytes one item takes: a two-byte tag and a one-byte
    // number already make 3. A failed count comes back as 0, which skips the loop.
    const std::size_t count = reader.ReadCount(3);
    same &= count == 2;
    for (std::size_t i = 0; i < count; ++i) {
        const auto ref = reader.ReadObjectTag();
        same &= ref && ref->name == "CDrawText";
        same &= reader.ReadU8() == i + 1;
        same &= reader.ReadString() == (i == 0 ? "\xF0\x9F\x98\x80 label" : std::string(300, 'p'));
    }
    same &= !reader.ReadObjectTag().has_value();
    same &= reader.ReadU16() == 0xBEEF;
    same &= reader.ReadU64() == 1ull << 40;
    same &= reader.ReadFloat() == 2.0f;
    same &= reader.ReadU32() == 5;
    return same;
}

TEST(ReaderFailure, EveryTruncationFailsCleanly) {
    const Bytes full = WriteRecord();
    {
        Reader reader(full);
        EXPECT_TRUE(ReadRecord(reader));
        EXPECT_FALSE(reader.Failed()) << reader.Error();
        EXPECT_TRUE(reader.AtEnd());
    }
    // Starts at the empty input and stops one byte short of the full record. ReadRecord consumes
    // the record to its last byte, so each cut leaves some read without enough data.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const Bytes cut = Prefix(full, length);
        Reader reader(cut);
        ReadRecord(reader);
        EXPECT_TRUE(reader.Failed()) << "prefix of " << length << " bytes";
        EXPECT_FALSE(reader.Error().empty());
    }
}

TEST(ReaderFailure, HugeLengthClaimsFailWithoutAllocating) {
    const struct {
        const char* what;
        Bytes bytes;
        bool asString;
    } cases[] = {
        {"8-bit string of 4 GB", Of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + Of("abc"), true},
        {"UTF-16 string of 4 G units",
         Of({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), true},
        {"word length past the end", Of({0xFF, 0xFD, 0xFF}) + Of("abc"), true},
        {"count of 4 G", Of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), false},
        {"count larger than the bytes left", Of({0x05, 0x00, 1, 2, 3, 4}), false},
    };
    // Looking for "bytes left" in the error shows that the claimed size was held against the
    // remaining input. In the last case a count of 5 meets 4 bytes, which is too few even at one
    // byte per item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reader reader(c.bytes);
        if (c.asString) {
            EXPECT_EQ(reader.ReadString(), "");
        } else {
            EXPECT_EQ(reader.ReadCount(), 0u);
        }
        EXPECT_TRUE(reader.Failed());
        EXPECT_NE(reader.Error().find("bytes left"), std::string::npos) << reader.Error();
    }

    const Bytes small = Of({1, 2, 3});
    Reader reader(small);
    // With the largest size_t, a bounds check that added the size to a nonzero position would wrap
    // around.
    EXPECT_TRUE(reader.ReadBytes(std::numeric_limits<std::size_t>::max()).empty());
    EXPECT_TRUE(reader.Failed());
}

// Three items are claimed with 8 bytes left: at 2 bytes each they need 6 and fit, at 3 bytes each
// they need 9 and are refused. Each half takes a fresh Reader so that both start at the count.
TEST(ReaderFailure, CountBoundUsesTheItemSize) {
    const Bytes bytes = Of({0x03, 0x00}) + Bytes(8, 0);
    Reader fits(bytes);
    EXPECT_EQ(fits.ReadCount(2), 3u);
    EXPECT_FALSE(fits.Failed());
    Reader tooMany(bytes);
    EXPECT_EQ(tooMany.ReadCount(3), 0u);
    EXPECT_TRUE(tooMany.Failed());
}

TEST(ReaderFailure, FirstFailureWinsAndLaterReadsGiveZero) {
    const Bytes bytes =
        Of({0x05, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 'X'}) + Of({1, 2, 3, 4, 5, 6, 7, 8});
    Reader reader(bytes);
    reader.AllowClass("Y", 0);
    EXPECT_EQ(reader.ReadU16(), 5);
    EXPECT_FALSE(reader.ReadObjectTag().has_value());  // class X is not allowed
    ASSERT_TRUE(reader.Failed());
    const std::string first = reader.Error();
    EXPECT_NE(first.find("\"X\""), std::string::npos) << first;
    // The offset is where the refused tag begins, just after the two bytes of the first number,
    // not where its name ends.
    EXPECT_NE(first.find("offset 2"), std::string::npos) << first;

    reader.Fail("a later reason");
    EXPECT_EQ(reader.ReadU64(), 0u);
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.ReadCount(0), 0u);
    EXPECT_EQ(reader.Error(), first);
    // Eight bytes were never read, yet a failed reader reports the end, so a loop that tests AtEnd
    // alone still stops.
    EXPECT_TRUE(reader.AtEnd());
}

// FF FE FF marks a UTF-16 string and a length must follow it. Here a second mark comes first,
// though the bytes after it would form a valid one-unit string.
TEST(ReaderFailure, RepeatedUtf16MarkIsRefused) {
    const Bytes bytes = Of({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 'a', 0});
    Reader reader(bytes);
    reader.ReadString();
    EXPECT_TRUE(reader.Failed());
    EXPECT_NE(reader.Error().find("UTF-16 mark"), std::string::npos) << reader.Error();
}

}  // namespace
}  // namespace brisquel::archive
