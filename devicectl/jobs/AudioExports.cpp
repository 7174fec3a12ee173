// The audio-file exports. They work with burner 0 of the unit named, whether or not start-up
// set that unit up: the job manager prepares audio files while no unit is connected too.

#include <limits>

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/AudioConversions.h"
#include "devicectl/jobs/CPrinterData.h"

using namespace rondelinectrl;

namespace {

CDVDBurnerGrabber& AudioBurner(int32_t device) {
    return Units()[static_cast<std::size_t>(device)].Burner(0);
}

// Made after the unit records, so it goes (joining its threads) before them.
AudioConversions& Conversions() {
    Units();
    static AudioConversions conversions;
    return conversions;
}

}  // namespace

extern "C" int32_t dllIsAudioFileSupported(int32_t device, const char* file) noexcept {
    return RunExport("dllIsAudioFileSupported", 0, [&]() -> int32_t {
        if (!IsUnitIndex(device) || file == nullptr) return 0;
        return AudioBurner(device).IsAudioFileSupported(file);
    });
}

// A size that does not fit the 32-bit output counts as not worked out: a cut size would
// plan the disc wrong.
extern "C" int32_t dllGetAudioFileSize(int32_t device, const char* file, uint32_t* sizeBytes) noexcept {
    return RunExport("dllGetAudioFileSize", 0, [&]() -> int32_t {
        if (!IsUnitIndex(device) || file == nullptr) return 0;
        std::uint64_t size = 0;
        if (!AudioBurner(device).GetAudioAudioFileSize(file, &size)) return 0;
        if (size > std::numeric_limits<uint32_t>::max()) return 0;
        SetOutput(sizeBytes, size);
        return 1;
    });
}

extern "C" void dllProcessAudioFile(int32_t device, uintptr_t context, const char* file,
                                    int32_t converterType, RobotCallbackRecord robot) noexcept {
    RunExport("dllProcessAudioFile", [&] {
        if (!IsUnitIndex(device) || file == nullptr) return;
        Conversions().Start(device, AudioBurner(device), file, converterType, context, robot);
    });
}
