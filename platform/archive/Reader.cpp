/*
 * Decodes a little-endian object archive from a byte span held by the caller. The primitive reads
 * check the remaining length and advance one shared position; strings, counts and object tags are
 * built on them. The first failure is kept and moves the position to the end, after which reads
 * return zero or empty values, so a caller can read a whole record and check for failure once.
 * Class and object indexes are counted in reading order, so tags must be read in the order they
 * were written.
 */
#include "platform/archive/Reader.h"

#include <algorithm>
#include <bit>

#include "platform/archive/Tags.h"
#include "platform/archive/TextCodec.h"

namespace brisquel::archive {
namespace {

std::string At(std::size_t offset) {
    return " at offset " + std::to_string(offset);
}

// A class name from the file, fit for an error text.
std::string Printable(std::string_view name) {
    constexpr std::size_t kMaxShown = 64;
    std::string out;
    // Control and non-ASCII bytes become '?', one for each byte, so a file cannot put line breaks
    // into the message.
    for (char c : name.substr(0, kMaxShown)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (name.size() > kMaxShown) out += "...";
    return out;
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

void Reader::AllowClass(std::string_view name, std::uint16_t schema) {
    // Repeated calls for one name add further accepted schemas.
    allowed_[std::string(name)].insert(schema);
}

void Reader::Fail(std::string reason) {
    // Later failures are usually consequences of the first, so its reason is not overwritten.
    if (!failed_) {
        failed_ = true;
        error_ = std::move(reason);
    }
    pos_ = bytes_.size();
}

bool Reader::Need(std::size_t count, std::string_view what) {
    if (failed_) return false;
    // Compares with what is left instead of adding to the position, so a huge count cannot wrap
    // around.
    if (Remaining() < count) {
        Fail("unexpected end of data reading " + std::string(what) + At(pos_) + ": " + std::to_string(count) +
             " bytes needed, " + std::to_string(Remaining()) + " left");
        return false;
    }
    return true;
}

std::uint8_t Reader::ReadU8() {
    if (!Need(1, "a byte")) return 0;
    return bytes_[pos_++];
}

std::uint16_t Reader::ReadU16() {
    if (!Need(2, "a word")) return 0;
    const auto value = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return value;
}

std::uint32_t Reader::ReadU32() {
    if (!Need(4, "a dword")) return 0;
    std::uint32_t value = 0;
    // Runs from the highest byte down: bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[pos_ + i];
    pos_ += 4;
    return value;
}

std::int32_t Reader::ReadI32() {
    return static_cast<std::int32_t>(ReadU32());
}

std::uint64_t Reader::ReadU64() {
    if (!Need(8, "a 64-bit value")) return 0;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes_[pos_ + i];
    pos_ += 8;
    return value;
}

float Reader::ReadFloat() {
    return std::bit_cast<float>(ReadU32());
}

double Reader::ReadDouble() {
    return std::bit_cast<double>(ReadU64());
}

std::span<const std::uint8_t> Reader::ReadBytes(std::size_t count) {
    if (!Need(count, "a block of bytes")) return {};
    // A view into the input, not a copy; it is valid only as long as the caller's bytes are.
    const auto block = bytes_.subspan(pos_, count);
    pos_ += count;
    return block;
}

// Lengths grow in steps: a byte, then a word after the byte escape, then a dword after the word
// escape. The UTF-16 mark stands in the word's place and is followed by a fresh length.
std::optional<std::size_t> Reader::ReadLength(bool* unicode) {
    const std::uint8_t first = ReadU8();
    if (failed_) return std::nullopt;
    if (first != tags::kByteEscape) return first;
    const std::uint16_t word = ReadU16();
    if (failed_) return std::nullopt;
    if (word == tags::kUnicodeMark) {
        // The flag allows one mark only, so the recursion goes no deeper than one level.
        if (*unicode) {
            Fail("repeated UTF-16 mark in a string length" + At(pos_ - 2));
            return std::nullopt;
        }
        *unicode = true;
        return ReadLength(unicode);
    }
    if (word != tags::kWordEscape) return word;
    const std::uint32_t dword = ReadU32();
    if (failed_) return std::nullopt;
    return dword;
}

std::string Reader::ReadString() {
    if (failed_) return {};
    const std::size_t start = pos_;
    bool unicode = false;
    const auto length = ReadLength(&unicode);
    if (!length) return {};
    // The length counts characters: 5 in UTF-16 form takes 10 bytes.
    const std::size_t byteCount = unicode ? *length * 2 : *length;
    // Checked before the text is allocated, so a false length cannot ask for more memory than the
    // data warrants.
    if (byteCount > Remaining()) {
        Fail("string length " + std::to_string(*length) + At(start) + " exceeds the " +
             std::to_string(Remaining()) + " bytes left");
        return {};
    }
    const auto* data = bytes_.data() + pos_;
    pos_ += byteCount;
    if (!unicode) return DecodeSystemText(std::string_view(reinterpret_cast<const char*>(data), byteCount));
    std::u16string units(*length, u'\0');
    for (std::size_t i = 0; i < *length; ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return Utf16ToUtf8(units);
}

std::size_t Reader::ReadCount(std::size_t minItemBytes) {
    if (failed_) return 0;
    const std::size_t start = pos_;
    std::size_t count = ReadU16();
    if (count == tags::kCountEscape) count = ReadU32();
    if (failed_) return 0;
    // Limits the count by the smallest size an item can have: with 100 bytes left and 8 per item,
    // 12 passes and 13 fails. Dividing avoids an overflowing product, and the floor of 1 avoids
    // dividing by zero.
    if (count > Remaining() / std::max<std::size_t>(minItemBytes, 1)) {
        Fail("count " + std::to_string(count) + At(start) + " exceeds the " + std::to_string(Remaining()) +
             " bytes left");
        return 0;
    }
    return count;
}

std::optional<ClassRef> Reader::ReadClassRecord(std::size_t tagOffset) {
    const std::uint16_t schema = ReadU16();
    const std::uint16_t nameLength = ReadU16();
    // Also catches a failure in the two reads above: they return 0, but Need refuses once the
    // reader has failed.
    if (!Need(nameLength, "a class name")) return std::nullopt;
    const std::string name(reinterpret_cast<const char*>(bytes_.data() + pos_), nameLength);
    pos_ += nameLength;
    const auto allowed = allowed_.find(name);
    if (allowed == allowed_.end()) {
        Fail("class \"" + Printable(name) + "\"" + At(tagOffset) + " is not allowed here");
        return std::nullopt;
    }
    if (!allowed->second.contains(schema)) {
        // The name is printed as it is, having matched one given to AllowClass; the unknown name
        // above goes through Printable.
        Fail("class \"" + name + "\"" + At(tagOffset) + " has schema " + std::to_string(schema) +
             ", which is not accepted");
        return std::nullopt;
    }
    return ClassRef{name, schema};
}

// An empty result means either a null object or a failure; only the failed state tells them apart.
std::optional<ClassRef> Reader::ReadObjectTag() {
    if (failed_) return std::nullopt;
    const std::size_t start = pos_;
    const std::uint16_t tag = ReadU16();
    if (failed_) return std::nullopt;

    if (tag == tags::kNewClass) {
        auto ref = ReadClassRecord(start);
        if (!ref) return std::nullopt;
        // A new class takes one index and its first object the next: with nextIndex_ at 5, the
        // class is 5, the object 6, and the next entry gets 7.
        classes_.emplace(nextIndex_++, *ref);
        ++nextIndex_;  // the object
        return ref;
    }

    std::uint32_t bigTag = 0;
    if (tag == tags::kBigTag) {
        bigTag = ReadU32();
        if (failed_) return std::nullopt;
    } else if (tag & tags::kClassFlag) {
        // Moves the class flag from its word position to its dword position, so both tag sizes
        // share the checks below.
        bigTag = tags::kBigClassFlag | (tag & ~tags::kClassFlag);
    } else {
        bigTag = tag;
    }

    if (bigTag & tags::kBigClassFlag) {
        const std::uint32_t index = bigTag & ~tags::kBigClassFlag;
        const auto found = classes_.find(index);
        if (found == classes_.end()) {
            Fail("reference to class index " + std::to_string(index) + At(start) + ", which is no class");
            return std::nullopt;
        }
        // The object takes an index though its class already has one; leaving this out would shift
        // the later class references.
        ++nextIndex_;
        return found->second;
    }
    // A null object takes no index.
    if (bigTag == tags::kNullObject) return std::nullopt;
    // Objects are written once in every layout; a second reference would alias one object
    // from two owners.
    Fail("reference to object index " + std::to_string(bigTag) + At(start) +
         " refused: objects are not shared");
    return std::nullopt;
}

}  // namespace brisquel::archive
