/*
 * Builds the sources of one burn job by its kind, alters one file of them on request, and compares
 * a burned medium with the sources as they stood at a given moment. Make comes first, since it
 * sets the paths everything else works from; Snapshot then stores version 0, and a Change after it
 * appends the next version with its two time stamps. VersionAt turns a window around GO into an
 * index into that list, and Holds compares a medium with the view at that index. Views are full
 * copies in memory, so a later change on disk leaves the earlier versions as they were.
 */
#include "tests/e2e/checker/JobSource.h"

#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "platform/process/ChildProcess.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/SineTracks.h"
#include "tests/e2e/VideoTsFolder.h"

namespace brisquel::test::checker {

namespace {

// 176400 frames, which is four seconds at the 44100 Hz given to WriteSine; the "0:00:04" given to
// AddTrack has to agree with it.
constexpr std::uint32_t kTrackFrames = 44100 * 4;  // the shortest track a CD plays
// A source a read under way cannot hold in a burn's buffers at once (MappedTear).
constexpr std::size_t kTornBytes = 40u << 20;

// Where a change writes into a file of `bytes` bytes: past any header.
std::size_t ChangedFrom(std::uintmax_t bytes) {
    // Half the file, but at most 32768: a 3000-byte file is changed from byte 1500 on, a
    // 70000-byte one from 32768. Any file that isn't empty so keeps at least one byte to change.
    return std::min<std::size_t>(static_cast<std::size_t>(bytes / 2), 32768);
}

// Fills a file with bytes that depend on position and seed alone, so the same arguments give the
// same file each time. A file already at the path is truncated and written anew.
void WritePattern(const std::filesystem::path& path, std::size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    // With seed 9, byte 0 is 9 >> 3 = 1 and byte 1 is 140 >> 3 = 17; the cast keeps the low eight
    // bits.
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 131 + seed) >> 3);
    std::ofstream(path, std::ios::binary) << data;
}

// Lets xorriso act as mkisofs, so the image comes from a tool outside the project; -J adds the
// Joliet names. What the program prints is dropped, so `error` names the image alone.
bool MakeIso(const std::filesystem::path& folder, const std::filesystem::path& image, std::string* error) {
    process::Result result = process::Run(
        {"/usr/bin/xorriso",
         {"-as", "mkisofs", "-quiet", "-J", "-V", "CHECKED_ISO", "-o", image.string(), folder.string()},
         {}},
        [](std::string_view) {});
    if (result.Succeeded()) return true;
    *error = "xorriso could not make " + image.string();
    return false;
}

}  // namespace

JobSource::JobSource(JobKind kind, std::filesystem::path work) : kind_(kind), work_(std::move(work)) {}

// Each case sets the arguments for the queue and those of changeTarget_, dataFolder_, tracks_ and
// isoImage_ that its kind has. The paths left empty matter as well: TakeView and Change go by
// them. Tracks are appended to tracks_, so this is for one call per object.
bool JobSource::Make(std::string* error) {
    std::filesystem::create_directories(work_);
    switch (kind_) {
        case JobKind::PrintOnly:
            // No path is set, so a snapshot is an empty view and Change answers that there is no
            // source.
            queueArguments_ = {"--print-only"};
            return true;
        case JobKind::BurnAndPrint:
        case JobKind::BurnOnly: {
            const auto project = MakeDataProject(work_, 12, "CHECKED");
            dataFolder_ = work_ / "files";
            queueArguments_ = {"--burn", project.string()};
            // Leaves the switch instead of returning, because the file to change is picked by size
            // below it.
            break;
        }
        case JobKind::IsoImage: {
            // Only the input for xorriso. The views of this kind are read from the image, which is
            // also the file a change hits, so altering this folder later would go unnoticed.
            dataFolder_ = work_ / "iso-files";
            std::filesystem::create_directories(dataFolder_ / "inner");
            WritePattern(dataFolder_ / "first.bin", 70000, 1);
            WritePattern(dataFolder_ / "inner" / "second.txt", 3000, 2);
            isoImage_ = work_ / "image.iso";
            if (!MakeIso(dataFolder_, isoImage_, error)) return false;
            queueArguments_ = {"--burn", isoImage_.string()};
            changeTarget_ = isoImage_;
            return true;
        }
        case JobKind::DvdVideo: {
            const auto movie = work_ / "movie";
            const auto videoTs = MakeVideoTsFolder(movie, 300);
            std::filesystem::create_directories(movie / "AUDIO_TS");
            // The folder above VIDEO_TS, so that the names read from it carry the "VIDEO_TS/"
            // prefix TakeView filters by.
            dataFolder_ = movie;
            queueArguments_ = {"--dvd-video", videoTs.string(), "--volume-label", "MOVIE"};
            changeTarget_ = videoTs / "VTS_01_1.VOB";
            return true;
        }
        case JobKind::Audio:
        case JobKind::Mixed: {
            const auto folder = work_ / "audio";
            std::filesystem::create_directories(folder);
            // Two different tones, so that tracks burned in the wrong order fail the comparison by
            // index in HoldsAudio.
            const double hertz[] = {440, 1000};
            for (std::size_t i = 0; i < std::size(hertz); ++i) {
                tracks_.push_back(folder / ("track-" + std::to_string(i + 1) + ".wav"));
                if (!WriteSine(tracks_.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kTrackFrames,
                               hertz[i], 0.5)) {
                    *error = "cannot write " + tracks_.back().string();
                    return false;
                }
            }
            // Generic, since the audio and the mixed project are separate classes with the same
            // two calls. AddTrack stands before `ok` in the &&, so each track is tried even after
            // one was refused, and a single refusal still makes the result false.
            auto addTracks = [&](auto& album) {
                bool ok = album.SetAlbumTitle("Checked Album");
                for (const auto& path : tracks_) {
                    // Whole kilobytes, rounded down: 176400 frames of two 16-bit samples are
                    // 705600 bytes, which gives 689 with a short header.
                    const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
                    ok = album.AddTrack(path.filename().string(), "0:00:04", "Title", "Author", kilobytes,
                                        path.string()) &&
                         ok;
                }
                return ok;
            };
            // For a mixed disc too the change hits a track; its data files stay as made.
            changeTarget_ = tracks_.back();
            if (kind_ == JobKind::Audio) {
                jobmanager::CAudioProjectFile project;
                const auto file = work_ / "album.vka";
                if (!addTracks(project) || !project.SaveFile(file, error)) return false;
                queueArguments_ = {"--audio", file.string()};
                return true;
            }
            jobmanager::DataTree tree;
            dataFolder_ = work_ / "data";
            std::filesystem::create_directories(dataFolder_);
            tree.SetRootText("MIXED_DISC");
            WritePattern(dataFolder_ / "readme.txt", 700, 3);
            WritePattern(dataFolder_ / "cover.bin", 20000, 4);
            // These must be all the files in dataFolder_: the view reads the folder, while the
            // disc is made from the tree, and the two are compared as whole sets.
            for (const char* name : {"readme.txt", "cover.bin"})
                tree.AddFile(jobmanager::DataTree::kRoot, name, (dataFolder_ / name).string());
            jobmanager::CMixedProjectFile project;
            const auto file = work_ / "mixed.vkm";
            if (!addTracks(project) || !project.SaveFile(file, tree, error)) return false;
            queueArguments_ = {"--mixed", file.string()};
            return true;
        }
    }
    // A data project: the change hits its largest file, the one most likely to be read late.
    std::uintmax_t largest = 0;
    // Strictly larger wins, starting from 0: of two equal files the first one met stays, and empty
    // files are passed over. If no file has any bytes, changeTarget_ stays empty and Change
    // refuses.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder_))
        if (entry.is_regular_file() && entry.file_size() > largest) {
            largest = entry.file_size();
            changeTarget_ = entry.path();
        }
    return true;
}

// The order matters: the file is grown and mapped before the view is taken, so version 0 already
// holds the 40 MB file of a tear.
void JobSource::Snapshot(bool mapped, bool tear) {
    if (mapped && !changeTarget_.empty()) {
        if (tear) WritePattern(changeTarget_, kTornBytes, 9);
        std::error_code failure;
        const auto bytes = std::filesystem::file_size(changeTarget_, failure);
        // Without a tear at most 4096 bytes are mapped, from where ChangedFrom points: a 6000-byte
        // file gives offset 3000 and 3000 bytes. With one, it is offset 0 and the whole file.
        mappedAt_ = tear ? 0 : ChangedFrom(bytes);
        mappedBytes_ = tear ? static_cast<std::size_t>(bytes)
                            : std::min<std::size_t>(4096, static_cast<std::size_t>(bytes - mappedAt_));
        mapping_ = std::make_unique<SharedMappingWriter>();
        // A mapping that can't be started isn't reported here; the null pointer makes a later
        // mapped change end in io_error.
        if (failure || !mapping_->Start(changeTarget_, mappedAt_, mappedBytes_)) mapping_.reset();
    }
    views_.push_back(TakeView());
}

// Reads all the sources whole into memory. A mixed job fills both the files and the samples, the
// other kinds one of them, and a print-only job neither.
JobSource::View JobSource::TakeView() const {
    View view;
    if (kind_ == JobKind::IsoImage) {
        // An image that no longer reads as ISO 9660 gives an empty map, not a failure; its raw
        // bytes, kept next, are what HoldsView compares first.
        view.files = ReadIsoFiles(isoImage_).value_or(std::map<std::string, std::string>{});
        std::ifstream in(isoImage_, std::ios::binary);
        view.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (!dataFolder_.empty()) {
        view.files = ReadFolderFiles(dataFolder_);
        if (kind_ == JobKind::DvdVideo)
            std::erase_if(view.files, [](const auto& entry) {
                return !entry.first.starts_with("VIDEO_TS/") && !entry.first.starts_with("AUDIO_TS/");
            });
    }
    // A track that can't be read keeps its place as an empty vector, so samples[i] still belongs
    // to tracks_[i].
    for (const auto& track : tracks_)
        view.samples.push_back(ReadShorts(track).value_or(std::vector<std::int16_t>{}));
    return view;
}

// Failures end up in the returned text, not in an exception from the file calls that take
// `failure`. Once there is a target, a version is appended whether or not the change worked, so
// version numbers follow the calls: the first Change after Snapshot makes version 1.
std::string JobSource::Change(SourceChange change) {
    if (changeTarget_.empty()) return "no source to change";
    // The moments around the one call that changes the file, so that a GO a moment away can
    // still be ordered against it.
    std::int64_t began = 0;
    std::error_code failure;
    // Taken before the change, as two of the cases work out their extent from the old size.
    const auto bytes = std::filesystem::file_size(changeTarget_, failure);
    switch (change) {
        case SourceChange::Changed: {
            // Same size, other bytes past any header: a file saved again by another program.
            std::fstream file(changeTarget_, std::ios::in | std::ios::out | std::ios::binary);
            // Opening for both in and out keeps the content, so writing from here to the old end
            // keeps the size: of 70000 bytes the last 37232 are replaced.
            const std::size_t from = ChangedFrom(bytes);
            file.seekp(static_cast<std::streamoff>(from));
            std::string data(bytes - from, '\x5A');
            // Stamped after the data is built, which keeps the span between began and done short,
            // and with it the chance of an unsure order.
            began = BootMicros();
            file.write(data.data(), static_cast<std::streamsize>(data.size()));
            file.close();
            break;
        }
        case SourceChange::Cut:
            began = BootMicros();
            std::filesystem::resize_file(changeTarget_, bytes / 2, failure);
            break;
        case SourceChange::Removed:
            began = BootMicros();
            std::filesystem::remove(changeTarget_, failure);
            break;
        case SourceChange::MappedWrite:
            // Into the page written before GO, as it was: no stat field moves.
            began = BootMicros();
            if (!mapping_ || !mapping_->Write(mappedAt_, std::string(mappedBytes_, '\x5A')))
                failure = std::make_error_code(std::errc::io_error);
            break;
        case SourceChange::MappedTear: {
            // The first page, which the read under way has read, and the last, which it has not.
            const std::string page(4096, '\x5A');
            began = BootMicros();
            // The file needs two pages or the two writes would overlap. For 40 MB, which is
            // 41943040 bytes, the last page starts at 41938944.
            if (!mapping_ || mappedBytes_ < 2 * page.size() || !mapping_->Write(0, page) ||
                !mapping_->Write(mappedBytes_ - page.size(), page))
                failure = std::make_error_code(std::errc::io_error);
            break;
        }
    }
    // Done as the file is: reading the new version back takes a while longer.
    const std::int64_t done = BootMicros();
    View view = TakeView();
    view.began = began;
    view.done = done;
    views_.push_back(std::move(view));
    return changeTarget_.string() + " " + ChangeName(change) +
           (failure ? " (" + failure.message() + ")" : "");
}

// Walks the changes in the order they were made and stops at the first one not done when the
// window opened, as those after it came later still. With a window from 1000 to 1400, a change
// done at 900 gives version 1; a second one begun at 1200 leaves the answer at 1 but sets
// `unsure`, and one begun at 1400 or later doesn't.
std::size_t JobSource::VersionAt(const GoWindow& go, std::string* unsure) const {
    unsure->clear();
    std::size_t version = 0;
    for (std::size_t i = 1; i < views_.size(); ++i) {
        if (views_[i].done <= go.earliest) {
            version = i;
        } else {
            if (views_[i].began < go.latest)
                *unsure = "the source's change " + std::to_string(i) +
                          " came too near its unit's GO to tell which was first: the disc may hold the "
                          "source before it or after it";
            break;
        }
    }
    return version;
}

// A print-only job, or a version never taken, has nothing to compare and passes without the medium
// being read.
bool JobSource::Holds(const std::filesystem::path& medium, std::size_t version, std::string* why) const {
    if (kind_ == JobKind::PrintOnly || version >= views_.size()) return true;
    if (HoldsView(medium, views_[version], why)) return true;
    // The answer is already no; this only looks for another version that matches, to make the
    // reason clearer. Its own reasons go to `ignored`, so that the first one in `why` survives to
    // be appended.
    for (std::size_t other = 0; other < views_.size(); ++other) {
        std::string ignored;
        if (other != version && HoldsView(medium, views_[other], &ignored)) {
            *why = "holds the source " +
                   (other == 0 ? std::string("as made") : "after change " + std::to_string(other)) +
                   ", not as it was at its unit's GO (" +
                   (version == 0 ? std::string("as made") : "after change " + std::to_string(version)) +
                   "): " + *why;
            break;
        }
    }
    return false;
}

bool JobSource::HoldsView(const std::filesystem::path& medium, const View& view, std::string* why) const {
    if (kind_ == JobKind::Audio || kind_ == JobKind::Mixed) return HoldsAudio(medium, view, why);
    // An image is burned byte for byte, whatever it holds: one changed into something that no
    // longer reads as ISO 9660 before a job started again is that job's rightful source.
    if (kind_ == JobKind::IsoImage && !view.image.empty()) {
        // Only as many bytes as the image has are read, so a medium may go on after it, while a
        // shorter one fails the read. A mismatch isn't final: the files are compared next.
        std::ifstream in(medium, std::ios::binary);
        std::string head(view.image.size(), '\0');
        if (in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == view.image)
            return true;
    }
    std::string error;
    const auto files = ReadIsoFiles(medium, &error);
    if (!files) {
        *why = "does not read back: " + error;
        return false;
    }
    if (*files == view.files) return true;
    // The maps are known to differ; this finds the first difference in name order. If every
    // expected file is there and equal, the medium must hold extra ones.
    for (const auto& [name, bytes] : view.files) {
        const auto it = files->find(name);
        if (it == files->end()) {
            *why = name + " is missing";
            return false;
        }
        if (it->second != bytes) {
            *why = name + " differs from its source at GO (" + std::to_string(it->second.size()) +
                   " bytes, " + std::to_string(bytes.size()) + " at GO)";
            return false;
        }
    }
    *why = "holds files its source did not have";
    return false;
}

bool JobSource::HoldsAudio(const std::filesystem::path& medium, const View& view, std::string* why) const {
    std::string error;
    const auto cd = ReadCdImage(medium, work_ / "read", &error);
    if (!cd) {
        *why = "does not read back: " + error;
        return false;
    }
    const auto& sources = view.samples;
    // Only too few tracks is an error, since a mixed disc has its data track on top of the audio
    // ones.
    if (cd->tracks.size() < sources.size()) {
        *why = std::to_string(cd->tracks.size()) + " tracks";
        return false;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The source must be the start of the track, not all of it: a CD track is made of whole
        // sectors of 588 frames, so a source that doesn't fill its last sector comes back longer.
        // A track not marked as audio fails even with equal samples.
        const auto samples = CdSamples(cd->tracks[i].bytes);
        if (!cd->tracks[i].audio || samples.size() < sources[i].size() ||
            !std::equal(sources[i].begin(), sources[i].end(), samples.begin())) {
            *why = "track " + std::to_string(i + 1) + " differs from its source at GO";
            return false;
        }
    }
    if (kind_ != JobKind::Mixed) return true;
    // The data session is looked for in the last track, and its files must match exactly, with
    // none missing and none extra.
    const CdTrack& data = cd->tracks.back();
    const auto files = ReadTrackFiles(data, work_ / "read" / "blocks", &error);
    if (!files || *files != view.files) {
        *why = "its data session differs from its source at GO" + (files ? std::string() : ": " + error);
        return false;
    }
    return true;
}

}  // namespace brisquel::test::checker
