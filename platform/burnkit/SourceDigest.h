#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace brisquel::burnkit {

// The digest a disc's read of a source is held to (JobSources::HoldBytes): the 64-bit XXH3 of
// the bytes in the order they were read, the hash the verification checksums use. Fed as the
// bytes stream, so no byte is read twice for it.
class SourceDigest {
public:
    SourceDigest();
    ~SourceDigest();
    SourceDigest(const SourceDigest&) = delete;
    SourceDigest& operator=(const SourceDigest&) = delete;

    // Starts over, as for a new read of the file.
    void Restart();
    void Add(std::span<const std::byte> bytes);
    void Add(const void* bytes, std::size_t count) {
        Add(std::span(static_cast<const std::byte*>(bytes), count));
    }
    // The digest of every byte added since the last Restart.
    std::uint64_t Value() const;
    // The digest of `count` bytes read at once (the same as Add of them alone, without a state).
    static std::uint64_t Of(const void* bytes, std::size_t count);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisquel::burnkit
