#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/WavFormat.h"

#include <cdio/logging.h>
#include <libisofs/libisofs.h>
#include <unistd.h>
#include "platform/burnkit/Libburn.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

#include "platform/burnkit/DvdVideoFolder.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/ImageMakerOutput.h"
#include "platform/burnkit/IsoExtents.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/LinuxKitDrive.h"
#include "platform/burnkit/StdioKitDrive.h"
#include "platform/burnkit/UdfExtents.h"
#include "platform/process/ChildProcess.h"

namespace brisquel::burnkit {

namespace {

// The disc's root as the tool is given it: a VIDEO_TS (and AUDIO_TS) folder of links to the
// job's files alone (followed), never the folders themselves: whatever else lies beside them,
// or is put into them after the run took them, never reaches the image.
struct DvdVideoRoot {
    std::filesystem::path videoTs;
    std::filesystem::path audioTs;
};

bool Below(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Where a file of the folders lies below the disc's root.
std::filesystem::path LinkOf(const DvdVideoFolders& folders, const DvdVideoFile& file,
                             const DvdVideoRoot& root) {
    return folders.audioTs && Below(file.path, *folders.audioTs)
               ? root.audioTs / file.path.lexically_relative(*folders.audioTs)
               : root.videoTs / file.path.lexically_relative(folders.videoTs);
}

std::error_code LinkDvdVideoFiles(const DvdVideoFolders& folders, const std::vector<DvdVideoFile>& files,
                                  const DvdVideoRoot& root) {
    std::error_code failure;
    std::filesystem::create_directories(root.videoTs, failure);
    if (!failure && folders.audioTs) std::filesystem::create_directory(root.audioTs, failure);
    for (const DvdVideoFile& file : files) {
        if (failure) break;
        const auto link = LinkOf(folders, file, root);
        std::filesystem::create_directories(link.parent_path(), failure);
        if (!failure) std::filesystem::create_symlink(file.path, link, failure);
    }
    return failure;
}

// The pieces of the image that hold the files' bytes, found by the image's directory records:
// the ISO 9660 names of a DVD-video's files, in upper case, are their own; a file whose name the
// image maker had to shorten there is found by the name its UDF records keep.
HeldPieces PiecesOf(const std::filesystem::path& image, const DvdVideoFolders& folders,
                    const std::vector<DvdVideoFile>& files, const DvdVideoRoot& root,
                    const std::filesystem::path& rootFolder) {
    HeldPieces held;
    const auto extents = ReadIsoExtents(image);
    std::optional<std::map<std::string, IsoExtent>> udf;
    for (const DvdVideoFile& file : files) {
        const std::string name = LinkOf(folders, file, root).lexically_relative(rootFolder).generic_string();
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        auto found = extents.find(key);
        if (found == extents.end()) {
            if (!udf) udf = ReadUdfExtents(image);
            found = udf->find(name);
            if (found == udf->end()) continue;
        }
        if (found->second.bytes == 0 || found->second.bytes != static_cast<std::uint64_t>(file.stamp.size))
            continue;
        held.pieces.push_back({file.path.string(), found->second.offset, found->second.bytes});
    }
    std::sort(held.pieces.begin(), held.pieces.end(),
              [](const ImagePiece& a, const ImagePiece& b) { return a.offset < b.offset; });
    return held;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

LinuxBurnKit::LinuxBurnKit(std::filesystem::path genisoimage, std::filesystem::path scratch)
    : genisoimage_(std::move(genisoimage)), scratch_(std::move(scratch)) {}

LinuxBurnKit::~LinuxBurnKit() {
    Shutdown();
}

bool LinuxBurnKit::Start() {
    if (started_) return true;
    if (iso_init() < 0) return false;
    if (!burn_initialize()) {
        iso_finish();
        return false;
    }
    // Messages are collected by the calls and reported through their error blocks, never
    // printed by the libraries themselves.
    char queue[] = "ALL", print[] = "NEVER", burnId[] = "libburn: ", isoId[] = "libisofs: ";
    burn_msgs_set_severities(queue, print, burnId);
    iso_set_msgs_severities(queue, print, isoId);
    cdio_loglevel_default = CDIO_LOG_ERROR;
    started_ = true;
    return true;
}

void LinuxBurnKit::Shutdown() {
    if (!started_.exchange(false)) return;
    burn_finish();
    iso_finish();
}

std::int32_t LinuxBurnKit::CreateDrive(std::string_view deviceName, std::uint32_t, KitCallback callback,
                                       void* context, std::unique_ptr<KitDrive>& drive, KitError& error) {
    if (!started_) return error.Set(kExceptionFailed, "The burning kit is not started");
    // A "stdio:" pseudo-drive or a "cue:" image keeps its disc in a file; any other name is a
    // device.
    std::unique_ptr<LibburnKitDrive> created;
    if (deviceName.starts_with("stdio:") || deviceName.starts_with("cue:"))
        created = std::make_unique<StdioKitDrive>(*this, std::string(deviceName), callback, context);
    else
        created = std::make_unique<LinuxKitDrive>(*this, std::string(deviceName), callback, context);
    if (const auto result = created->Open(error)) return result;
    drive = std::move(created);
    return kExceptionNone;
}

std::int32_t LinuxBurnKit::CreateTree(KitCallback callback, void* context, std::int32_t value1, std::int32_t,
                                      std::int32_t value2, std::int32_t, std::unique_ptr<KitTree>& tree,
                                      KitError& error) {
    if (!started_) return error.Set(kExceptionFailed, "The burning kit is not started");
    auto created = std::make_unique<IsoTree>(callback, context, value1 != 0, value2 != 0);
    if (!created->Valid()) return error.Set(kExceptionFailed, "Cannot create an image");
    tree = std::move(created);
    return kExceptionNone;
}

std::int32_t LinuxBurnKit::CreateDvdVideo(const DvdVideoSource& source, std::unique_ptr<KitTree>& tree,
                                          KitError& error) {
    const DvdVideoRecord* record = source.record.get();
    const std::optional<DvdVideoFolders> folders =
        record ? std::optional(record->folders) : FindDvdVideoFolders(source.folder);
    if (!folders) return error.Set(kExceptionFailed, NoVideoTsFolder(source.folder));
    // The tool leaves out what it cannot read and still succeeds: what it could not burn as it
    // is fails the image before the tool runs.
    const DvdVideoListing listing = ListDvdVideoFiles(*folders);
    if (!listing.refusals.empty()) return error.Set(kExceptionFailed, listing.refusals.front());
    std::vector<DvdVideoFile> files;
    if (record) {
        for (const std::filesystem::path& path : record->files) {
            const auto now = std::find_if(listing.files.begin(), listing.files.end(),
                                          [&](const DvdVideoFile& file) { return file.path == path; });
            if (now == listing.files.end())
                return error.Set(kExceptionSourceChanged,
                                 ChangedSinceTheJobStarted("it cannot be found", path.string()));
            files.push_back(*now);
        }
    } else {
        files = listing.files;
    }
    // The image holds the files as the tool read them: a file that changed meanwhile fails it.
    DvdVideoStamps stamps;
    for (const DvdVideoFile& file : files) stamps.emplace_back(file.path, file.stamp);
    // Every disc of the run holds the folders' files as its first disc took them.
    if (source.sources) {
        for (const auto& [path, stamp] : stamps) {
            if (std::string change = source.sources->Take(path.string(), stamp); !change.empty())
                return error.Set(kExceptionSourceChanged, std::move(change));
        }
        // A file of the first disc's that is no longer among them (gone, or no regular file).
        if (std::string change = source.sources->Recheck(); !change.empty())
            return error.Set(kExceptionSourceChanged, std::move(change));
    }
    // The image goes into a folder of its own that only this user can enter (mkdtemp makes it
    // 0700 under a name nobody can guess): a name made up in a shared folder could already be
    // a symbolic link that another user planted there.
    std::string folderName = (scratch_ / "dvdvideo-XXXXXX").string();
    if (::mkdtemp(folderName.data()) == nullptr) {
        const auto code = static_cast<std::uint32_t>(errno);
        return error.Set(kExceptionSystem, "Cannot make a folder for the image in " + scratch_.string(),
                         code);
    }
    const std::filesystem::path folder = folderName;
    const auto image = folder / "video.iso";
    auto made = std::make_unique<ImageFileTree>(image, folder);
    const auto root = folder / "disc";
    const DvdVideoRoot disc{root / "VIDEO_TS", root / "AUDIO_TS"};
    if (const auto failure = LinkDvdVideoFiles(*folders, files, disc))
        return error.Set(kExceptionSystem, "Cannot prepare the image's folders in " + folder.string(),
                         static_cast<std::uint32_t>(failure.value()));
    process::StartInfo info;
    info.program = genisoimage_;
    info.arguments = {"-dvd-video", "-udf", "-follow-links", "-quiet", "-o", image.string()};
    if (!source.label.empty()) info.arguments.insert(info.arguments.end(), {"-V", source.label});
    if (!source.publisher.empty())
        info.arguments.insert(info.arguments.end(), {"-publisher", source.publisher});
    if (!source.application.empty()) info.arguments.insert(info.arguments.end(), {"-A", source.application});
    // An absolute path never begins with '-', so the folder is never read as an option.
    info.arguments.push_back(std::filesystem::absolute(root).string());
    process::ChildProcess child;
    process::Result started;
    if (!child.Start(info, &started)) return error.Set(kExceptionSystem, started.error, started.errorNumber);
    // The tool names the files by the private root's links: the words name the files themselves.
    ImageMakerOutput output;
    const auto result = child.Wait([&](std::string_view line) {
        std::string named(line);
        Replace(named, disc.videoTs.string(), folders->videoTs.string());
        if (folders->audioTs) Replace(named, disc.audioTs.string(), folders->audioTs->string());
        output.Add(named);
    });
    std::error_code failure;
    std::filesystem::remove_all(root, failure);
    if (const std::string change = DvdVideoChange(stamps); !change.empty())
        return error.Set(kExceptionSourceChanged, change);
    // A file left out fails the image even when the tool ends with success: a disc without it
    // must never count good.
    if (output.LeftAFileOut())
        return error.Set(kExceptionFailed, "genisoimage left a file out of the image: " + output.Text());
    if (!result.Succeeded()) return error.Set(kExceptionFailed, "genisoimage failed: " + output.Text());
    if (!output.Empty()) error.text = "genisoimage wrote: " + output.Text();
    // Every disc of the run holds the bytes its first disc's image held of each file.
    if (source.sources) {
        HeldPieces held = PiecesOf(image, *folders, files, disc, root);
        held.record = source.sources;
        made->HoldPieces(std::move(held));
    }
    tree = std::move(made);
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
