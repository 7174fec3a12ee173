/*
 * Wraps the library's two answers about a track's file, its kind and its size, into one verdict.
 */
#include "jobmanager/run/LibraryTrackCheck.h"

#include "jobmanager/binding/CRondelineDLL.h"

namespace brisquel::jobmanager {

AudioTrackCheck LibraryTrackCheck(CRondelineDLL& dll) {
    return [&dll](const std::string& path) -> AudioTrackFile {
        using Kind = AudioTrackFile::Kind;
        if (!dll.IsLoaded()) return {};
        const std::int32_t kind = dll.dllIsAudioFileSupported(0, path.c_str());
        std::uint32_t bytes = 0;
        // A positive kind is not enough: a file whose size cannot be had is unreadable too.
        if (kind <= 0 || dll.dllGetAudioFileSize(0, path.c_str(), &bytes) == 0) return {};
        if (kind != 1) return {Kind::kNeedsConversion};
        return {Kind::kCdAudio, bytes};
    };
}

}  // namespace brisquel::jobmanager
