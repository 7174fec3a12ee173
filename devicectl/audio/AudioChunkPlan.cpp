#include "devicectl/audio/AudioChunkPlan.h"

#include <algorithm>
#include <numeric>

namespace brisquel::audio {
namespace {

// Enough chunks to keep every core busy to the end, none so small that the overlap matters.
constexpr sf_count_t kChunksPerTrack = 64;
constexpr sf_count_t kMinChunkFrames = 65536;
constexpr sf_count_t kMaxChunkFrames = 1 << 20;

struct Periods {
    sf_count_t in;   // every `in` source frames ...
    sf_count_t out;  // ... are exactly `out` target frames
};

Periods PeriodsOf(int sourceRate, int targetRate) {
    const int common = std::gcd(sourceRate, targetRate);
    return {sourceRate / common, targetRate / common};
}

// Input frames of filter reach on each side: the filter widens by the ratio when it lowers
// the rate.
sf_count_t OverlapFrames(int sourceRate, int targetRate) {
    if (sourceRate == targetRate) return 0;
    if (targetRate >= sourceRate) return kChunkOverlapFrames;
    return kChunkOverlapFrames * sourceRate / targetRate + 1;
}

}  // namespace

sf_count_t AutomaticChunkFrames(sf_count_t targetFrames, int sourceRate, int targetRate) {
    const Periods periods = PeriodsOf(sourceRate, targetRate);
    // The overlap and the alignment cost up to this much input per chunk: keep it small beside
    // the chunk, even for rates that meet only once a second.
    const sf_count_t costIn = 2 * (OverlapFrames(sourceRate, targetRate) + periods.in);
    const sf_count_t floor = std::max(kMinChunkFrames, 16 * costIn * targetRate / sourceRate);
    return std::max(floor, std::min(kMaxChunkFrames, targetFrames / kChunksPerTrack));
}

std::vector<AudioChunk> PlanAudioChunks(sf_count_t sourceFrames, int sourceRate, sf_count_t targetFrames,
                                        int targetRate, sf_count_t chunkFrames) {
    if (chunkFrames <= 0) chunkFrames = AutomaticChunkFrames(targetFrames, sourceRate, targetRate);
    const Periods periods = PeriodsOf(sourceRate, targetRate);
    const sf_count_t overlap = OverlapFrames(sourceRate, targetRate);

    std::vector<AudioChunk> chunks;
    sf_count_t outBegin = 0;
    do {
        AudioChunk chunk;
        chunk.outBegin = outBegin;
        chunk.outEnd = outBegin + std::min(targetFrames - outBegin, chunkFrames);
        chunk.last = chunk.outEnd >= targetFrames;
        if (outBegin > 0) {
            // The input position of outBegin, less the overlap, down to a meeting point.
            const sf_count_t position = outBegin * sourceRate / targetRate;
            const sf_count_t periodsBefore = std::max<sf_count_t>(0, position - overlap) / periods.in;
            chunk.inBegin = periodsBefore * periods.in;
            chunk.firstOut = periodsBefore * periods.out;
        }
        if (!chunk.last) {
            const sf_count_t position = (chunk.outEnd * sourceRate + targetRate - 1) / targetRate;
            chunk.inEnd = std::min(sourceFrames, position + overlap + (overlap > 0 ? 1 : 0));
        }
        chunks.push_back(chunk);
        outBegin = chunk.outEnd;
    } while (outBegin < targetFrames);
    return chunks;
}

}  // namespace brisquel::audio
