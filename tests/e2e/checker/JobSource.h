#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/checker/CheckSchedule.h"
#include "tests/e2e/checker/GoMoments.h"
#include "tests/support/SharedMappingWriter.h"

namespace brisquel::test::checker {

// What one job burns, made in a work folder as a user makes it (a data project, an album, a
// VIDEO_TS folder, an ISO image), and what a disc of it must hold: its source's bytes as they
// were when its unit's GO was pressed, read back from a burned medium as a reader outside the
// project reads it. Every version of the sources is kept (the one made, then one after each
// change) with the moments each change began and was done.
class JobSource {
public:
    JobSource(JobKind kind, std::filesystem::path work);

    // Makes the sources; false with the reason in `error`.
    bool Make(std::string* error);
    // mkqueue's arguments naming the job's burn (none for a print-only job).
    const std::vector<std::string>& QueueArguments() const { return queueArguments_; }
    // Takes the sources as made, the first version: called once, just before the job starts.
    // With `mapped`, another program first maps the file a change hits shared and writes the
    // page a change writes as it is (the page dirty, the file's bytes kept), for a
    // SourceChange::MappedWrite to come. With `tear` as well, the file is first made large
    // (40 MB, far more than a burn's buffers hold) and mapped whole, for a MappedTear.
    void Snapshot(bool mapped = false, bool tear = false);
    // Changes, cuts or removes one of the sources the job reads, as a user may meanwhile, and
    // takes the new version (BootMicros() around the change). Gives what it did.
    std::string Change(SourceChange change);

    // The version a disc must hold when its unit's GO came within `go`: the last one whose
    // change was done before the window opened. A change that began before the window closed
    // but was not done before it opened cannot be put before or after GO (the trace counts
    // whole milliseconds, and GO takes the sources within a few of its press): GO may then
    // rightfully have taken either, so a disc may hold the version given or the next one, and
    // `unsure` says so. Empty `unsure` when the order is known.
    std::size_t VersionAt(const GoWindow& go, std::string* unsure) const;
    // Whether a burned medium holds version `version` of the sources; why not in `why`, with
    // the version it holds instead when it holds another.
    bool Holds(const std::filesystem::path& medium, std::size_t version, std::string* why) const;
    std::size_t Versions() const { return views_.size(); }
    // The file a change hits.
    const std::filesystem::path& ChangeTarget() const { return changeTarget_; }
    // When version `version` (above 0) came: its change began, and was done.
    std::int64_t ChangeBegan(std::size_t version) const { return views_[version].began; }
    std::int64_t ChangeDone(std::size_t version) const { return views_[version].done; }

private:
    // The sources as a snapshot found them: the data files, each track's samples.
    struct View {
        std::map<std::string, std::string> files;
        std::vector<std::vector<std::int16_t>> samples;
        std::string image;  // an image job's image file, byte for byte
        // The change that made it, on the boot clock (0 for the version made).
        std::int64_t began = 0, done = 0;
    };
    View TakeView() const;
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
    // The program holding the file a change hits mapped, and what it maps.
    std::unique_ptr<SharedMappingWriter> mapping_;
    std::uint64_t mappedAt_ = 0;
    std::size_t mappedBytes_ = 0;
};

}  // namespace brisquel::test::checker
