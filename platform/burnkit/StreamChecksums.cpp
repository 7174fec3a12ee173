#include "platform/burnkit/StreamChecksums.h"

#include "platform/burnkit/Libburn.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace brisquel::burnkit {

namespace {

struct Recorder {
    burn_source* inner;
    std::shared_ptr<StreamChecksums> checksums;
};

Recorder* Of(burn_source* source) {
    return static_cast<Recorder*>(source->data);
}

int Read(burn_source* source, unsigned char* buffer, int size) {
    burn_source* inner = Of(source)->inner;
    const int got = inner->version > 0 && inner->read_xt ? inner->read_xt(inner, buffer, size)
                                                         : inner->read(inner, buffer, size);
    if (got > 0) Of(source)->checksums->Add({buffer, static_cast<std::size_t>(got)});
    if (got == 0) Of(source)->checksums->Finish();
    return got;
}

off_t GetSize(burn_source* source) {
    return Of(source)->inner->get_size(Of(source)->inner);
}

int SetSize(burn_source* source, off_t size) {
    burn_source* inner = Of(source)->inner;
    return inner->set_size ? inner->set_size(inner, size) : 0;
}

void FreeData(burn_source* source) {
    Recorder* recorder = Of(source);
    burn_source_free(recorder->inner);
    delete recorder;
}

int Cancel(burn_source* source) {
    burn_source* inner = Of(source)->inner;
    return inner->version > 0 && inner->cancel ? inner->cancel(inner) : 0;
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
    // libburn frees a source with free(), so it is made with calloc().
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (!source) return nullptr;
    source->refcount = 1;
    source->version = 1;
    source->read = Read;
    source->read_xt = Read;
    source->get_size = GetSize;
    source->set_size = SetSize;
    source->free_data = FreeData;
    source->cancel = Cancel;
    source->data = new Recorder{inner, std::move(checksums)};
    return source;
}

}  // namespace brisquel::burnkit
