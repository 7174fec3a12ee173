/*
 * Reads discs, or images of them, through libcdio: the table of contents, one track into a file,
 * or the whole disc into a file. Open prepares a Handle that owns the libcdio object, the session
 * numbers from a cue sheet and, where needed, a temporary folder, and the reader keeps it for its
 * lifetime. Both grabbing methods call ReadToc first and take their block ranges from it. They
 * write through an OutputFile, which removes the target again unless Keep succeeds, so an early
 * return on an error or a cancelled read leaves no partial file.
 */
#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/CdImageFormat.h"
#include "platform/burnkit/WavFormat.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace brisquel::burnkit {

namespace {

// Sets the buffer sizes and also how often progress is reported, since it is called once per
// batch.
constexpr std::uint32_t kBlocksPerRead = 16;

// Owns the target file while it is being filled. Creation empties an existing file of that name,
// and destruction deletes the file unless Keep has returned true, so callers can return at any
// point without cleaning up.
class OutputFile {
public:
    explicit OutputFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    // A copy would close the same descriptor and delete the same path a second time.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    bool Ok() const { return fd_ >= 0; }
    bool Write(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        // One call may take only part of the data, so the rest is offered again; an interrupted
        // call is simply repeated.
        while (bytes) {
            const ssize_t n = ::write(fd_, p, bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            bytes -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Must come last, after every write. Closing can still report a write error, in which case the
    // file stays marked for deletion. Dropping the descriptor keeps the destructor from closing it
    // again.
    bool Keep() {
        kept_ = ::close(fd_) == 0;
        fd_ = -1;
        return kept_;
    }

private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};

std::int32_t SystemFailure(KitError& error, const std::string& what) {
    // Takes errno as the failed call left it, so nothing that may change it should come between.
    // EIO stands in when a call failed without setting it, as a write of 0 bytes does.
    const int number = errno ? errno : EIO;
    return error.Set(kExceptionSystem, what + ": " + std::strerror(number),
                     static_cast<std::uint32_t>(number));
}

}  // namespace

struct CdReader::Handle {
    CdIo_t* cdio = nullptr;
    std::vector<int> sessions;     // by track, from a cue sheet that names them
    std::filesystem::path folder;  // a private view of a cue sheet, removed at the end
    // The libcdio object goes first because it may have files in the folder open. Removing the
    // folder deletes the link in it, not the image the link points to.
    ~Handle() {
        if (cdio) cdio_destroy(cdio);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

namespace {

// libcdio takes the sectors of a cue sheet "X.cue" from "X.bin" beside it, whatever its FILE
// line names. A sheet whose image has another name (a pseudo-drive's "disc" with its
// "disc.cue") is read through a private folder that holds the sheet and a link to the image
// under the names libcdio expects. Empty when the sheet needs no such view.
std::filesystem::path ViewOfCueSheet(const std::filesystem::path& cue, std::filesystem::path& folder) {
    // A path that is no cue sheet, or a sheet with its .bin beside it, is opened directly.
    if (cue.extension() != ".cue" ||
        std::filesystem::exists(std::filesystem::path(cue).replace_extension(".bin")))
        return {};
    std::ifstream in(cue, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto at = text.find("FILE \"");
    // For a line FILE "disc" BINARY at the start of the text, the name begins at 6 and the closing
    // quote is at 10, which cuts out disc. A missing FILE line and a missing closing quote both
    // end in npos and share the check below.
    const auto end = at == std::string::npos ? at : text.find('"', at + 6);
    if (end == std::string::npos) return {};
    // A relative name is taken from the folder of the sheet; an absolute one replaces that folder.
    const std::filesystem::path image = cue.parent_path() / text.substr(at + 6, end - at - 6);
    std::string made = (std::filesystem::temp_directory_path() / "cdimage-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) return {};
    // Handed to the caller's Handle before anything is put inside, so the folder is removed even
    // if a later step fails.
    folder = made;
    std::error_code failure;
    // The target has to be absolute, because a relative link would be resolved from the temporary
    // folder.
    std::filesystem::create_symlink(std::filesystem::absolute(image), folder / "image.bin", failure);
    std::ofstream(folder / "image.cue", std::ios::binary) << CueWithImageName(text, "image.bin");
    // If the link could not be made, the empty result sends Open back to the original sheet.
    return failure ? std::filesystem::path{} : folder / "image.cue";
}

}  // namespace

CdReader::CdReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defined here because destroying the handle needs the complete Handle type.
CdReader::~CdReader() = default;

std::unique_ptr<CdReader> CdReader::Open(const std::string& source, KitError& error) {
    auto handle = std::make_unique<Handle>();
    // Fills the folder of the handle, so from here on every way out, a failed open included,
    // removes it.
    const auto view = ViewOfCueSheet(source, handle->folder);
    handle->cdio = cdio_open(view.empty() ? source.c_str() : view.c_str(), DRIVER_UNKNOWN);
    if (std::filesystem::path(source).extension() == ".cue") {
        std::ifstream in(source, std::ios::binary);
        // Read from the original sheet, since the view changes nothing but the image name. For
        // other sources the list stays empty, and ReadToc then puts every track in session 1.
        handle->sessions = CueTrackSessions(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    if (!handle->cdio) {
        error.Set(kExceptionFailed, "Cannot read a disc from " + source);
        return nullptr;
    }
    return std::unique_ptr<CdReader>(new CdReader(std::move(handle)));
}

std::int32_t CdReader::ReadToc(TocInformation& toc, KitError& error) {
    toc = {};
    const track_t first = cdio_get_first_track_num(handle_->cdio);
    const track_t last = cdio_get_last_track_num(handle_->cdio);
    // Besides reporting an unreadable disc, this keeps the loop finite: the invalid number is the
    // largest a track_t holds, so t could never pass it.
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK)
        return error.Set(kExceptionFailed, "No tracks");
    for (track_t t = first; t <= last; ++t) {
        const lsn_t start = cdio_get_track_lsn(handle_->cdio, t);
        lsn_t end = cdio_get_track_last_lsn(handle_->cdio, t);
        // The last track of a session ends where the next session's gap begins.
        const std::size_t index = static_cast<std::size_t>(t - first);
        // The list is in sheet order from 0, while libcdio numbers from the first track; the
        // bounds check also covers an empty list.
        const bool sessionEnds =
            index + 1 < handle_->sessions.size() && handle_->sessions[index + 1] != handle_->sessions[index];
        // With a track at 0, the next INDEX 00 at 4500 and its INDEX 01 at 15900, libcdio ends the
        // track at 15899. The end is moved to 4499, which gives 4500 blocks. A gap start outside
        // the track is ignored.
        if (const lsn_t gap = t < last ? cdio_get_track_pregap_lsn(handle_->cdio, t + 1) : CDIO_INVALID_LSN;
            sessionEnds && gap != CDIO_INVALID_LSN && gap > start && gap <= end) {
            end = gap - 1;
        }
        const int session = index < handle_->sessions.size() ? handle_->sessions[index] : 1;
        toc.tracks.push_back({cdio_get_track_format(handle_->cdio, t) == TRACK_FORMAT_AUDIO,
                              static_cast<std::uint8_t>(session), static_cast<std::uint32_t>(start),
                              static_cast<std::uint32_t>(end - start + 1)});
    }
    return kExceptionNone;
}

std::int32_t CdReader::GrabTrack(std::uint32_t track, const std::string& target, bool safeReading,
                                 const Progress& progress, KitError& error) {
    TocInformation toc;
    if (const auto result = ReadToc(toc, error)) return result;
    const track_t first = cdio_get_first_track_num(handle_->cdio);
    // The lower bound is tested first, because the unsigned subtraction would wrap around for a
    // smaller number.
    if (track < first || track - first >= toc.tracks.size()) {
        return error.Set(kExceptionFailed, "No track " + std::to_string(track));
    }
    const auto& t = toc.tracks[track - first];
    OutputFile out(target);
    if (!out.Ok()) return SystemFailure(error, "Cannot write " + target);
    const std::uint32_t total = t.blocks;
    if (t.audio) {
        // The header goes out before any samples, so its data size comes from the table of
        // contents: 75 blocks announce 176400 bytes.
        if (!out.Write(CdAudioWavHeader(total * CDIO_CD_FRAMESIZE_RAW).data(), 44))
            return SystemFailure(error, target);
        cdrom_drive_t* drive = nullptr;
        cdrom_paranoia_t* paranoia = nullptr;
        // If the drive cannot be identified or opened for paranoia, that pointer stays null and
        // the loop falls back to plain reads.
        if (safeReading) {
            drive = cdio_cddap_identify_cdio(handle_->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
            if (drive && cdio_cddap_open(drive) == 0) {
                paranoia = cdio_paranoia_init(drive);
                // The full mode includes the never-skip flag, and the XOR clears it, so a spot
                // that stays unreadable can be skipped instead of being retried without end.
                cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
                cdio_paranoia_seek(paranoia, static_cast<int32_t>(t.startAddress), SEEK_SET);
            }
        }
        std::vector<std::uint8_t> buffer(kBlocksPerRead * CDIO_CD_FRAMESIZE_RAW);
        // Failures in the loop are kept here rather than returned, so that the paranoia objects
        // are released below.
        std::int32_t result = kExceptionNone;
        for (std::uint32_t done = 0; done < total && result == kExceptionNone;) {
            // Paranoia delivers one sector per call; plain reads take up to 16, and fewer for the
            // last batch.
            const std::uint32_t n = paranoia ? 1 : std::min(kBlocksPerRead, total - done);
            if (paranoia) {
                const int16_t* samples = cdio_paranoia_read(paranoia, nullptr);
                if (!samples) {
                    result = error.Set(kExceptionFailed,
                                       "Read failed at block " + std::to_string(t.startAddress + done));
                    break;
                }
                // The samples belong to paranoia and are not freed here. Copying them lets both
                // ways of reading share the write below.
                std::memcpy(buffer.data(), samples, CDIO_CD_FRAMESIZE_RAW);
            } else if (cdio_read_audio_sectors(handle_->cdio, buffer.data(),
                                               static_cast<lsn_t>(t.startAddress + done),
                                               n) != DRIVER_OP_SUCCESS) {
                result = error.Set(kExceptionFailed,
                                   "Read failed at block " + std::to_string(t.startAddress + done));
                break;
            }
            if (!out.Write(buffer.data(), n * CDIO_CD_FRAMESIZE_RAW)) result = SystemFailure(error, target);
            done += n;
            // Asked after the last batch as well, so a refusal there still discards a fully read
            // track.
            if (!progress(done, total)) result = error.Set(kExceptionCancelled, "Read cancelled");
        }
        if (paranoia) cdio_paranoia_free(paranoia);
        // Leaves the libcdio object open, as the Handle owns it and later calls use it. The drive
        // can exist without paranoia, hence the separate checks.
        if (drive) cdio_cddap_close_no_free_cdio(drive);
        if (result) return result;
    } else {
        std::vector<std::uint8_t> buffer(kBlocksPerRead * CDIO_CD_FRAMESIZE);
        for (std::uint32_t done = 0; done < total;) {
            const std::uint32_t n = std::min(kBlocksPerRead, total - done);
            // Yields only the 2048 user bytes of each sector, without sync and header. Nothing
            // here needs releasing by hand, so errors return directly.
            if (cdio_read_data_sectors(handle_->cdio, buffer.data(),
                                       static_cast<lsn_t>(t.startAddress + done), CDIO_CD_FRAMESIZE,
                                       n) != DRIVER_OP_SUCCESS) {
                return error.Set(kExceptionFailed,
                                 "Read failed at block " + std::to_string(t.startAddress + done));
            }
            if (!out.Write(buffer.data(), n * CDIO_CD_FRAMESIZE)) return SystemFailure(error, target);
            done += n;
            if (!progress(done, total)) return error.Set(kExceptionCancelled, "Read cancelled");
        }
    }
    if (!out.Keep()) return SystemFailure(error, "Cannot write " + target);
    return kExceptionNone;
}

std::int32_t CdReader::GrabDisc(const std::string& target, const Progress& progress, KitError& error) {
    TocInformation toc;
    if (const auto result = ReadToc(toc, error)) return result;
    std::uint32_t total = 0;
    bool audio = false;
    for (const auto& t : toc.tracks) {
        // The furthest end of any track, not the sum of the lengths: tracks at 0 with 4500 blocks
        // and at 15900 with 600 give 16500. Reading starts at sector 0, so gaps between sessions
        // are read too.
        total = std::max(total, t.startAddress + t.blocks);
        audio = audio || t.audio;
    }
    OutputFile out(target);
    if (!out.Ok()) return SystemFailure(error, "Cannot write " + target);
    // One audio track is enough to have the whole disc read as raw 2352-byte sectors, data tracks
    // included. With a single size throughout, sector n lies at n times that size in the target.
    const std::uint32_t blockBytes = audio ? CDIO_CD_FRAMESIZE_RAW : CDIO_CD_FRAMESIZE;
    std::vector<std::uint8_t> buffer(kBlocksPerRead * blockBytes);
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t n = std::min(kBlocksPerRead, total - done);
        const auto lsn = static_cast<lsn_t>(done);
        const auto status =
            audio ? cdio_read_audio_sectors(handle_->cdio, buffer.data(), lsn, n)
                  : cdio_read_data_sectors(handle_->cdio, buffer.data(), lsn, CDIO_CD_FRAMESIZE, n);
        if (status != DRIVER_OP_SUCCESS)
            return error.Set(kExceptionFailed, "Read failed at block " + std::to_string(done));
        if (!out.Write(buffer.data(), std::size_t{n} * blockBytes)) return SystemFailure(error, target);
        done += n;
        if (!progress(done, total)) return error.Set(kExceptionCancelled, "Read cancelled");
    }
    // Reached only when every sector was read and written; until then the target is still due for
    // deletion.
    if (!out.Keep()) return SystemFailure(error, "Cannot write " + target);
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
