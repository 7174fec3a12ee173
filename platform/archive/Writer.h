#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisquel::archive {

// Writes the framework's binary archive into a byte vector: little-endian numbers, 8-bit and
// UTF-16 counted strings, counts, and object tags with one numbering of classes and objects
// for the whole archive (index 0 is the null object; every new class and every new object
// takes the next index, starting at 1).
//
// Every object is written once: the writer has no back-references to objects, since none of
// the system's layouts shares an object and the reader refuses them.
//
// Not thread-safe; one writer per archive. Writing cannot fail; a string or count of 2^32
// bytes or more (which no layout allows) throws std::length_error.
class Writer {
public:
    Writer() = default;

    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value);
    void WriteU64(std::uint64_t value);
    void WriteFloat(float value);    // IEEE-754 single, little-endian
    void WriteDouble(double value);  // IEEE-754 double, little-endian
    void WriteBytes(std::span<const std::uint8_t> bytes);

    // 8-bit counted string: the length in bytes (a byte below 0xFF; 0xFF and a word below
    // 0xFFFE; else 0xFF, 0xFFFF and a dword), then the bytes. Text is written as the UTF-8 it is.
    void WriteString8(std::string_view utf8);

    // UTF-16 counted string: 0xFF, 0xFFFE, then the length in code units with the same rule,
    // then UTF-16LE code units. The empty string is FF FE FF 00.
    void WriteString16(std::string_view utf8);

    // Count: a word below 0xFFFF, else 0xFFFF and a dword.
    void WriteCount(std::size_t count);

    // Starts a new object of the class: the first time the class occurs, its record
    // (0xFFFF, schema, name length, name); later, 0x8000 | class index (or 0x7FFF and
    // 0x80000000 | index when the index passes 0x7FFE). The class, when new, and then the
    // object take the next indexes. The object's own fields follow from the caller.
    // The schema of a class is the one given the first time.
    void WriteObjectTag(std::string_view className, std::uint16_t schema);

    // The null object: the word 0.
    void WriteNullObject();

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

    // Next map index to be handed out (1 in a fresh archive).
    std::uint32_t NextIndex() const { return nextIndex_; }

private:
    void WriteLength(std::size_t length);

    std::vector<std::uint8_t> bytes_;
    std::map<std::string, std::uint32_t, std::less<>> classIndexes_;
    std::uint32_t nextIndex_ = 1;
};

}  // namespace brisquel::archive
