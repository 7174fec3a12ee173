#include "platform/burnkit/SourceDigest.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit the processor has (AVX2, AVX-512) at run time: the
// same digest, at about twice the speed of the SSE2 it is built for.
#include <xxh_x86dispatch.h>
#endif

#include <new>

namespace brisquel::burnkit {

struct SourceDigest::State {
    XXH3_state_t* hash = XXH3_createState();
    ~State() { XXH3_freeState(hash); }
};

SourceDigest::SourceDigest() : state_(std::make_unique<State>()) {
    if (!state_->hash) throw std::bad_alloc();
    Restart();
}

SourceDigest::~SourceDigest() = default;

void SourceDigest::Restart() {
    XXH3_64bits_reset(state_->hash);
}

void SourceDigest::Add(std::span<const std::byte> bytes) {
    XXH3_64bits_update(state_->hash, bytes.data(), bytes.size());
}

std::uint64_t SourceDigest::Value() const {
    return XXH3_64bits_digest(state_->hash);
}

std::uint64_t SourceDigest::Of(const void* bytes, std::size_t count) {
    return XXH3_64bits(bytes, count);
}

}  // namespace brisquel::burnkit
