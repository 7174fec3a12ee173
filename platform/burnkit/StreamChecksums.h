#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct burn_source;

namespace brisquel::burnkit {

// Checksums of a data stream in fixed chunks, recorded while the stream is written so that
// a later verification can compare the disc with exactly what went to it (a tree's image is
// made once, on the fly, and never kept). Each chunk's checksum is its 64-bit XXH3 hash.
class StreamChecksums {
public:
    static constexpr std::size_t kChunkBytes = 32 * 1024;

    StreamChecksums();
    ~StreamChecksums();
    StreamChecksums(const StreamChecksums&) = delete;
    StreamChecksums& operator=(const StreamChecksums&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    // Closes the last, partial chunk.
    void Finish();
    std::uint64_t Bytes() const { return bytes_; }
    const std::vector<std::uint64_t>& Chunks() const { return chunks_; }
    // The checksum of one whole chunk's bytes.
    static std::uint64_t Hash(std::span<const std::uint8_t> bytes);

    // A burn source that hands on inner's bytes and records them here; it takes over the
    // caller's reference to inner. The result belongs to the caller (burn_source_free).
    static burn_source* Recording(burn_source* inner, std::shared_ptr<StreamChecksums> checksums);

private:
    struct Partial;  // the hash state of a chunk that arrives in pieces

    std::vector<std::uint64_t> chunks_;
    std::unique_ptr<Partial> partial_;
    std::size_t inChunk_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace brisquel::burnkit
