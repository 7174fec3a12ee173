#include "platform/burnkit/StreamChecksums.h"

#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/WrappedSource.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The widest vector unit the processor has, picked at run time (as for the sources' digest).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace brisquel::burnkit {

namespace {

// The image library's stream is read in large pieces: the writer asks for one 2 KiB block
// at a time, and each read of the library's ring buffer takes its lock and wakes its producer,
// so that block-sized reads would cost two thread wake-ups per block. The bytes are recorded
// in whole chunks as they are handed on, so the checksums cover exactly what went out.
constexpr std::size_t kPieceBytes = 32 * StreamChecksums::kChunkBytes;  // 1 MiB

struct Recorder : WrappedSourceData {
    explicit Recorder(burn_source* source, std::shared_ptr<StreamChecksums> sums)
        : checksums(std::move(sums)) {
        inner = source;
    }

    std::shared_ptr<StreamChecksums> checksums;
    std::unique_ptr<unsigned char[]> piece = std::make_unique<unsigned char[]>(kPieceBytes);
    std::size_t filled = 0;   // bytes in piece
    std::size_t handed = 0;   // of them handed on
    std::size_t hashed = 0;   // of them recorded
    std::uint64_t taken = 0;  // bytes read from inner in all
    bool ended = false;
    bool failed = false;
};

Recorder* Of(burn_source* source) {
    return static_cast<Recorder*>(&WrappedData(source));
}

void Record(Recorder& r, bool all) {
    while (r.handed - r.hashed >= StreamChecksums::kChunkBytes) {
        r.checksums->Add({r.piece.get() + r.hashed, StreamChecksums::kChunkBytes});
        r.hashed += StreamChecksums::kChunkBytes;
    }
    if (all && r.handed > r.hashed) {
        r.checksums->Add({r.piece.get() + r.hashed, r.handed - r.hashed});
        r.hashed = r.handed;
    }
}

// Fills the piece again; false at the end of the stream or on an error.
bool Refill(Recorder& r) {
    Record(r, true);
    r.filled = r.handed = r.hashed = 0;
    // The library's stream hands over only whole requests: a read that asks beyond its end
    // gets nothing at all, so the last piece asks for just what is left.
    const auto size = r.inner->get_size(r.inner);
    const std::uint64_t left = size > 0 && std::uint64_t(size) > r.taken ? std::uint64_t(size) - r.taken : 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, left));
    if (want == 0) r.ended = true;
    while (r.filled < want) {
        const int got = ReadInner(r.inner, r.piece.get() + r.filled, static_cast<int>(want - r.filled));
        if (got < 0) {
            r.failed = true;
            break;
        }
        if (got == 0) {
            r.ended = true;
            break;
        }
        r.filled += static_cast<std::size_t>(got);
        r.taken += static_cast<std::uint64_t>(got);
    }
    return r.filled > 0;
}

int Read(burn_source* source, unsigned char* buffer, int size) {
    Recorder& r = *Of(source);
    int done = 0;
    while (done < size) {
        if (r.handed == r.filled && (r.ended || r.failed || !Refill(r))) break;
        const std::size_t take = std::min(static_cast<std::size_t>(size - done), r.filled - r.handed);
        std::memcpy(buffer + done, r.piece.get() + r.handed, take);
        r.handed += take;
        done += static_cast<int>(take);
    }
    Record(r, false);
    // A writer may take the last byte and never ask for more: the end is recorded with it.
    if (done == 0 && r.failed) return -1;
    const auto total = r.inner->get_size(r.inner);
    if (done == 0 || (r.handed == r.filled && total > 0 && r.taken >= std::uint64_t(total))) {
        Record(r, true);
        r.checksums->Finish();
    }
    return done;
}

}  // namespace

struct StreamChecksums::Partial {
    XXH3_state_t* state = XXH3_createState();
    ~Partial() { XXH3_freeState(state); }
};

StreamChecksums::StreamChecksums() : partial_(std::make_unique<Partial>()) {
    if (!partial_->state) throw std::bad_alloc();
}

StreamChecksums::~StreamChecksums() = default;

std::uint64_t StreamChecksums::Hash(std::span<const std::uint8_t> bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

void StreamChecksums::Add(std::span<const std::uint8_t> bytes) {
    bytes_ += bytes.size();
    while (!bytes.empty()) {
        // Whole chunks that arrive in one piece are hashed at once; only the pieces of a
        // chunk that straddles two calls go through the streaming state (same result).
        if (inChunk_ == 0 && bytes.size() >= kChunkBytes) {
            chunks_.push_back(Hash(bytes.first(kChunkBytes)));
            bytes = bytes.subspan(kChunkBytes);
            continue;
        }
        if (inChunk_ == 0) XXH3_64bits_reset(partial_->state);
        const std::size_t take = std::min(bytes.size(), kChunkBytes - inChunk_);
        XXH3_64bits_update(partial_->state, bytes.data(), take);
        inChunk_ += take;
        bytes = bytes.subspan(take);
        if (inChunk_ == kChunkBytes) {
            chunks_.push_back(XXH3_64bits_digest(partial_->state));
            inChunk_ = 0;
        }
    }
}

void StreamChecksums::Finish() {
    if (inChunk_) {
        chunks_.push_back(XXH3_64bits_digest(partial_->state));
        inChunk_ = 0;
    }
}

burn_source* StreamChecksums::Recording(burn_source* inner, std::shared_ptr<StreamChecksums> checksums) {
    return WrapSource(std::make_unique<Recorder>(inner, std::move(checksums)), Read);
}

}  // namespace brisquel::burnkit
