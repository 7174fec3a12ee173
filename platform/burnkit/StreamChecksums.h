#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct burn_source;

namespace brisquel::burnkit {

// Checksums of a data stream in fixed chunks, recorded while the stream is written so that
// a later verification can compare the disc with exactly what went to it (a tree's image is
// made once, on the fly, and never kept).
class StreamChecksums {
public:
    static constexpr std::size_t kChunkBytes = 32 * 1024;

    void Add(std::span<const std::uint8_t> bytes);
    // Closes the last, partial chunk.
    void Finish();
    std::uint64_t Bytes() const { return bytes_; }
    const std::vector<std::uint64_t>& Chunks() const { return chunks_; }
    static std::uint64_t Hash(std::span<const std::uint8_t> bytes,
                              std::uint64_t seed = 14695981039346656037ull);

    // A burn source that hands on inner's bytes and records them here; it takes over the
    // caller's reference to inner. The result belongs to the caller (burn_source_free).
    static burn_source* Recording(burn_source* inner, std::shared_ptr<StreamChecksums> checksums);

private:
    std::vector<std::uint64_t> chunks_;
    std::uint64_t current_ = 14695981039346656037ull;
    std::size_t inChunk_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace brisquel::burnkit
