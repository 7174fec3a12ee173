#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/checker/CheckSchedule.h"

namespace brisquel::test::checker {

// What one job burns, made in a work folder as a user makes it (a data project, an album, a
// VIDEO_TS folder, an ISO image), and what a disc of it must hold: its source's bytes as they
// were when the job was started, read back from a burned medium as a reader outside the
// project reads it.
class JobSource {
public:
    JobSource(JobKind kind, std::filesystem::path work);

    // Makes the sources; false with the reason in `error`.
    bool Make(std::string* error);
    // mkqueue's arguments naming the job's burn (none for a print-only job).
    const std::vector<std::string>& QueueArguments() const { return queueArguments_; }
    // Takes what the discs must hold: called just before the job starts, and again before a
    // job manager that was killed starts the job again (a disc then holds either).
    void Snapshot();
    // Changes, cuts or removes one of the sources the job reads, as a user may meanwhile.
    // Gives what it did.
    std::string Change(SourceChange change);
    // Whether a burned medium holds the sources as they were at a snapshot; why not (against
    // the first) in `why`.
    bool Holds(const std::filesystem::path& medium, std::string* why) const;

private:
    // The sources as a snapshot found them: the data files, each track's samples.
    struct View {
        std::map<std::string, std::string> files;
        std::vector<std::vector<std::int16_t>> samples;
        std::string image;  // an image job's image file, byte for byte
    };
    bool HoldsView(const std::filesystem::path& medium, const View& view, std::string* why) const;
    bool HoldsAudio(const std::filesystem::path& medium, const View& view, std::string* why) const;

    JobKind kind_;
    std::filesystem::path work_;
    std::vector<std::string> queueArguments_;
    // The file a change hits, and the sources whose view the disc must show.
    std::filesystem::path changeTarget_;
    std::filesystem::path dataFolder_;
    std::vector<std::filesystem::path> tracks_;
    std::filesystem::path isoImage_;
    std::vector<View> views_;
};

}  // namespace brisquel::test::checker
