#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/WavFormat.h"

#include <cdio/logging.h>
#include <libisofs/libisofs.h>
#include <unistd.h>
#include "platform/burnkit/Libburn.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/burnkit/DvdVideoFolder.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/LinuxKitDrive.h"
#include "platform/burnkit/StdioKitDrive.h"
#include "platform/process/ChildProcess.h"

namespace brisquel::burnkit {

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
    const std::optional<DvdVideoFolders> folders = FindDvdVideoFolders(source.folder);
    if (!folders) return error.Set(kExceptionFailed, "There is no VIDEO_TS folder in " + source.folder);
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
    // The disc's root holds VIDEO_TS and AUDIO_TS and nothing else: the tool is given a root
    // of links to them alone (followed), never the folder that holds them with whatever else
    // lies there.
    const auto root = folder / "disc";
    std::error_code failure;
    std::filesystem::create_directory(root, failure);
    if (!failure) std::filesystem::create_directory_symlink(folders->videoTs, root / "VIDEO_TS", failure);
    if (!failure && folders->audioTs)
        std::filesystem::create_directory_symlink(*folders->audioTs, root / "AUDIO_TS", failure);
    if (failure)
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
    // The image holds the files as the tool read them: a file that changed meanwhile fails it.
    const DvdVideoStamps stamps = StampDvdVideoFiles(*folders);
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
    process::ChildProcess child;
    process::Result started;
    if (!child.Start(info, &started)) return error.Set(kExceptionSystem, started.error, started.errorNumber);
    std::string output;
    const auto result = child.Wait([&](std::string_view line) {
        if (output.size() < 900) output.append(line).append(" ");
    });
    std::filesystem::remove_all(root, failure);
    if (const std::string change = DvdVideoChange(stamps); !change.empty())
        return error.Set(kExceptionSourceChanged, change);
    if (!result.Succeeded()) return error.Set(kExceptionFailed, "genisoimage failed: " + output);
    tree = std::move(made);
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
