#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::archive {

// The class of an object read from an archive.
struct ClassRef {
    std::string name;
    std::uint16_t schema = 0;
};

// Reads the framework's binary archive from a byte span (typically the whole file in memory;
// the span must outlive the reader).
//
// Failure is sticky: the first failure (data that ends early, a length larger than what is
// left, a class that is not allowed, an object back-reference, a malformed tag) records its
// reason and moves the reader to the end; every later read returns 0 or empty and keeps the
// first reason. A caller reads a whole record and checks Failed() once.
//
// Every length and count is bounded by the bytes left before anything is allocated, so a
// claim of 4 GB in a short file fails at once.
//
// Classes: only names allowed through AllowClass (with their schemas) are accepted; any
// other class record fails. A class met once may be referred to again by index. Objects are
// never shared in the system's layouts, so an object back-reference fails.
//
// Not thread-safe; one reader per archive.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes);

    // Accepts objects of the class with this schema; call once per accepted schema.
    void AllowClass(std::string_view name, std::uint16_t schema);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32();
    std::uint64_t ReadU64();
    float ReadFloat();
    double ReadDouble();
    // The next `count` bytes, or an empty span on failure; valid as long as the input.
    std::span<const std::uint8_t> ReadBytes(std::size_t count);

    // A counted string in either form, returned as UTF-8: the UTF-16 form (0xFF 0xFFFE ...)
    // is converted (an unpaired surrogate becomes U+FFFD); the 8-bit form is read as UTF-8
    // with the Windows-1252 fallback for bytes that are not valid UTF-8.
    std::string ReadString();

    // A count (a word, or 0xFFFF and a dword). Fails when the items, at `minItemBytes` each
    // (taken as at least 1), cannot fit in the bytes left, so the result is safe to reserve.
    std::size_t ReadCount(std::size_t minItemBytes = 1);

    // Reads an object tag. Returns the class of the new object whose fields follow, or
    // nullopt for the null object or on failure (see Failed()). Class records and class
    // references are checked against the allowed classes; an object back-reference fails.
    std::optional<ClassRef> ReadObjectTag();

    // Records a failure found by the caller (a bad field value, an unknown version); the
    // first failure wins.
    void Fail(std::string reason);

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    // Next map index to be handed out (1 in a fresh archive).
    std::uint32_t NextIndex() const { return nextIndex_; }

private:
    bool Need(std::size_t count, std::string_view what);
    std::optional<std::size_t> ReadLength(bool* unicode);
    std::optional<ClassRef> ReadClassRecord(std::size_t tagOffset);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    std::string error_;
    std::map<std::string, std::set<std::uint16_t>, std::less<>> allowed_;
    // Map index -> class, for the indexes that are classes; objects take indexes too.
    std::map<std::uint32_t, ClassRef> classes_;
    std::uint32_t nextIndex_ = 1;
};

}  // namespace brisquel::archive
