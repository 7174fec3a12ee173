/*
 * Moves a disc's medium file to a new path along with its cue sheet, writing the new sheet first,
 * renaming the medium second and deleting the old sheet last, so the old pair stays in place until
 * the rename has succeeded.
 */
#include "sim/unit/CdImageMedium.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/burnkit/CdImageFormat.h"

namespace brisquel::sim {

std::filesystem::path CueSheetOf(const std::filesystem::path& medium) {
    return medium.string() + ".cue";
}

void MoveMedium(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& failure) {
    failure.clear();
    const auto oldCue = CueSheetOf(from), newCue = CueSheetOf(to);
    std::filesystem::remove(newCue, failure);  // a sheet of no disc
    failure.clear();
    // A medium without a sheet, such as a fresh blank, skips this and is just renamed.
    if (std::filesystem::is_regular_file(oldCue)) {
        std::string cue;
        {
            std::ifstream in(oldCue, std::ios::binary);
            cue.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        {
            std::ofstream out(newCue, std::ios::binary | std::ios::trunc);
            out << burnkit::CueWithImageName(cue, to.filename().string());
            if (!out.flush()) {
                failure = std::make_error_code(std::errc::io_error);
                return;
            }
        }
    }
    // A rename works only within one file system, so both paths have to lie on the same one.
    std::filesystem::rename(from, to, failure);
    if (failure) {
        // A separate error code keeps the rename's reason in failure for the caller.
        std::error_code ignored;
        std::filesystem::remove(newCue, ignored);
        return;
    }
    std::filesystem::remove(oldCue, failure);
    failure.clear();
}

}  // namespace brisquel::sim
