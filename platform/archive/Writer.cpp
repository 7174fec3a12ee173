/*
 * Appends archive primitives to one growing byte vector, lowest byte first. Strings and counts put
 * a length of variable width in front, with escape values that select the wider forms. Object tags
 * also depend on state: a map from class name to index and a running counter that classes and
 * objects share. Tags must therefore be written in the order a reader will meet them, or the
 * indexes no longer match.
 */
#include "platform/archive/Writer.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "platform/archive/Tags.h"
#include "platform/archive/TextCodec.h"

namespace brisquel::archive {
namespace {

void CheckFits32(std::size_t value, const char* what) {
    if (value > std::numeric_limits<std::uint32_t>::max()) throw std::length_error(what);
}

}  // namespace

void Writer::WriteU8(std::uint8_t value) {
    bytes_.push_back(value);
}

void Writer::WriteU16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Writer::WriteU32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::WriteI32(std::int32_t value) {
    WriteU32(static_cast<std::uint32_t>(value));
}

void Writer::WriteU64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::WriteFloat(float value) {
    // Copies the bit pattern rather than converting the number, so negative zero and NaN payloads
    // are kept.
    WriteU32(std::bit_cast<std::uint32_t>(value));
}

void Writer::WriteDouble(double value) {
    WriteU64(std::bit_cast<std::uint64_t>(value));
}

void Writer::WriteBytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// Uses the shortest form that fits: 254 is the byte FE, 255 is FF FF 00, and 0xFFFE already needs
// the dword form, FF FF FF FE FF 00 00.
void Writer::WriteLength(std::size_t length) {
    CheckFits32(length, "archive string too long");
    if (length < tags::kByteEscape) {
        WriteU8(static_cast<std::uint8_t>(length));
        return;
    }
    WriteU8(tags::kByteEscape);
    // 0xFFFE is the UTF-16 mark, so a word length stops below it.
    if (length < tags::kUnicodeMark) {
        WriteU16(static_cast<std::uint16_t>(length));
        return;
    }
    WriteU16(tags::kWordEscape);
    WriteU32(static_cast<std::uint32_t>(length));
}

void Writer::WriteString8(std::string_view utf8) {
    WriteLength(utf8.size());
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

void Writer::WriteString16(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    WriteU8(tags::kByteEscape);
    WriteU16(tags::kUnicodeMark);
    // Counts code units, not bytes or characters, so a character beyond U+FFFF adds two.
    WriteLength(units.size());
    for (char16_t unit : units) WriteU16(unit);
}

void Writer::WriteCount(std::size_t count) {
    CheckFits32(count, "archive count too large");
    // 65535 itself equals the escape and so takes the long form, FF FF FF FF 00 00.
    if (count < tags::kCountEscape) {
        WriteU16(static_cast<std::uint16_t>(count));
        return;
    }
    WriteU16(tags::kCountEscape);
    WriteU32(static_cast<std::uint32_t>(count));
}

void Writer::WriteObjectTag(std::string_view className, std::uint16_t schema) {
    const auto found = classIndexes_.find(className);
    if (found == classIndexes_.end()) {
        // Checked before the first byte goes out, so a refused name leaves both the bytes and the
        // numbering as they were.
        if (className.size() > 0xFFFF) throw std::length_error("archive class name too long");
        WriteU16(tags::kNewClass);
        WriteU16(schema);
        WriteU16(static_cast<std::uint16_t>(className.size()));
        bytes_.insert(bytes_.end(), className.begin(), className.end());
        // In a fresh archive the first class takes 1 and its object 2; a second object of that
        // class is tagged 0x8001 and takes 3.
        classIndexes_.emplace(std::string(className), nextIndex_++);
    } else if (found->second <= tags::kMaxShortIndex) {
        WriteU16(static_cast<std::uint16_t>(tags::kClassFlag | found->second));
    } else {
        WriteU16(tags::kBigTag);
        WriteU32(tags::kBigClassFlag | found->second);
    }
    // Runs for known classes too; without it later class references would point at the wrong
    // index.
    ++nextIndex_;  // the object itself
}

void Writer::WriteNullObject() {
    WriteU16(tags::kNullObject);
}

}  // namespace brisquel::archive
