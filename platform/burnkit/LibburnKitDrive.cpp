/*
 * Writes, verifies and reads discs for one drive. The write calls turn their arguments into
 * WriteEntry lists and pass them to Write, except that TrackAtOnceFromFile queues real writes
 * until CloseSession sends them as one session. MakeTracks turns entries into burn sources, and
 * Burn runs the session and stops it when a source is found changed. Verification compares the
 * disc with checksums recorded during the write, or with the file when there are none. Cancel sets
 * a flag that the running operation polls and that a new one resets.
 */
#include "platform/burnkit/LibburnKitDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include "platform/burnkit/Libburn.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/MediumFile.h"

namespace brisquel::burnkit {

namespace {

constexpr std::size_t kVerifyChunk = 64 * 1024;

}  // namespace

LibburnKitDrive::LibburnKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context)
    : kit_(kit), name_(std::move(name)), callback_(callback), context_(context) {}

// The session owns one reference to each source in its list, so sources made before a failure in
// MakeTracks are released too.
LibburnKitDrive::SessionTracks::~SessionTracks() {
    for (auto& t : tracks) {
        if (t.source) burn_source_free(t.source);
    }
}

bool LibburnKitDrive::SessionTracks::Faulted() const {
    return fault->Found() ||
           std::any_of(treeFaults.begin(), treeFaults.end(), [](const auto& tree) { return tree->Found(); });
}

// A tree's fault is reported ahead of one in a plain file, and among several trees the first in
// entry order decides.
std::int32_t LibburnKitDrive::SessionTracks::Outcome(std::int32_t result, KitError& error) const {
    for (const auto& tree : treeFaults)
        if (tree->Found()) return tree->Outcome(result, error);
    return fault->Outcome(result, error);
}

// Sets the flag and returns without waiting. The running loop sees it at its next chunk or
// progress report. A call made before an operation starts has no effect on it, as the operation
// clears the flag first.
std::int32_t LibburnKitDrive::Cancel() {
    cancel_ = true;
    return kExceptionNone;
}

// The callback gets pointers to this call's own copies of the two numbers, so they are valid until
// it returns and changes to them are lost. Without a callback the answer is 1.
std::int32_t LibburnKitDrive::Callback(std::int32_t number, std::uint64_t first, std::uint64_t second) {
    if (!callback_) return 1;
    return callback_(number, context_, &first, &second);
}

std::int32_t LibburnKitDrive::ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError&) {
    // libburn picks the write type that the medium allows at write time; every mode maps to
    // one libburn session.
    flags = {1, 1, 1, 0};
    return kExceptionNone;
}

// The caller owns the descriptor and has to check it for a negative value; the verify methods hold
// it in an Fd.
int LibburnKitDrive::OpenMedium() const {
    // O_NONBLOCK: the sr driver would otherwise close an open tray on open, under the arm.
    return ::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// --- writing ---

void LibburnKitDrive::SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) {
    // Kept for the next write, whose entries are tracks 1, 2, ... in order.
    cdText_[track] = {std::string(artist), std::string(title)};
}

// Entry 0 holds the text of the disc as a whole. The map is emptied with it, titles of the tracks
// included, so this has to run after MakeTracks has looked those up.
std::pair<std::string, std::string> LibburnKitDrive::TakeDiscText() {
    std::pair<std::string, std::string> disc;
    if (const auto found = cdText_.find(0); found != cdText_.end()) disc = found->second;
    cdText_.clear();
    return disc;
}

std::int32_t LibburnKitDrive::CheckWritable(KitError&) {
    return kExceptionNone;
}

// A WAV file in another format is refused when the session also holds CD audio. With no CD audio
// beside it, it passes and is left to be written as data. Trees are not examined.
std::int32_t LibburnKitDrive::CheckAudio(std::span<const WriteEntry> entries, bool& withAudio,
                                         KitError& error) {
    withAudio = false;
    std::string notAudio;
    for (const auto& e : entries) {
        if (e.tree) continue;
        if (FindCdAudio(std::filesystem::path(e.file)))
            withAudio = true;
        else if (notAudio.empty() && IsWavFile(std::filesystem::path(e.file)))
            notAudio = e.file;
    }
    if (withAudio && !notAudio.empty())
        return error.Set(kExceptionFailed, "Not CD audio (44.1 kHz, 16-bit stereo PCM): " + notAudio);
    // The range test relies on the order of the DiscType values between DvdRom and BdRe. A session
    // without audio passes on whatever disc is inserted.
    if (const auto type = GetInsertedDiscType();
        withAudio && ((type >= DiscType::DvdRom && type <= DiscType::BdRe) || type == DiscType::HdDvd)) {
        return error.Set(kExceptionFailed,
                         "CD audio cannot be recorded on the disc in " + name_ + ": it is no CD");
    }
    return kExceptionNone;
}

std::int32_t LibburnKitDrive::Write(std::span<const WriteEntry> entries, bool audio, bool testWrite,
                                    bool leaveOpen, KitError& error) {
    // A Cancel left over from an earlier operation must not stop this one. The checks follow
    // before WriteEntries gets the entries, so a refused session does not reach it.
    cancel_ = false;
    if (const auto result = CheckWritable(error)) return result;
    bool withAudio = false;
    if (const auto result = CheckAudio(entries, withAudio, error)) return result;
    return WriteEntries(entries, audio, withAudio, testWrite, leaveOpen, error);
}

// Makes one track per entry, in order. A tree built here gives its image stream, a WAV file in CD
// format gives its samples when wavAsAudio is set, and other files go on as they are. On failure
// the tracks made so far stay in the session, whose destructor frees them.
std::int32_t LibburnKitDrive::MakeTracks(std::span<const WriteEntry> entries, bool audio, bool wavAsAudio,
                                         SessionTracks& session, KitError& error) {
    for (const auto& entry : entries) {
        burn_source* source = nullptr;
        if (auto* iso = dynamic_cast<IsoTree*>(entry.tree)) {
            source = iso->TakeSource();
            if (!source)
                return error.Set(kExceptionFailed, "The tree has no image (BuildImage was not called)");
            // Burn polls these faults, so without this entry a file that changed inside the tree
            // would not be reported as the reason for the failed write.
            session.treeFaults.push_back(iso->Fault());
        } else {
            // An entry's tree is either an IsoTree or an ImageFileTree; the cast to a reference
            // throws std::bad_cast for another kind.
            const auto* image = entry.tree ? &dynamic_cast<ImageFileTree&>(*entry.tree) : nullptr;
            const std::string file = image ? image->File().string() : entry.file;
            if (const auto wav = wavAsAudio ? FindCdAudio(std::filesystem::path(file)) : std::nullopt) {
                // An audio track is its samples: as many as the file held when the write began.
                source = CheckedFileSource(file, wav->offset, static_cast<std::int64_t>(wav->bytes),
                                           session.fault, error, entry.tree ? nullptr : jobSources_.get());
                if (!source) return error.exception;
                session.sizes.push_back(wav->bytes);
                // Track numbers start at 1: with two tracks in the list, this one looks up entry
                // 3. A track with no text gets empty strings.
                const auto text = cdText_.find(static_cast<std::int32_t>(session.tracks.size()) + 1);
                // The stored pair is artist, then title, while the track takes the title first,
                // hence second before first.
                session.tracks.push_back({source, true, text == cdText_.end() ? "" : text->second.second,
                                          text == cdText_.end() ? "" : text->second.first});
                continue;
            }
            // An image the kit made for this disc is new each time; its sources were taken, and
            // the pieces that hold their bytes are held to the first disc's.
            source = CheckedFileSource(file, 0, -1, session.fault, error, image ? nullptr : jobSources_.get(),
                                       image ? &image->Pieces() : nullptr);
            if (!source) return error.exception;
            // Checksums are recorded for plain data files. An image made by the kit is verified
            // against its own file instead, and audio tracks have left the loop body above. If the
            // recorder cannot be made, the plain source is written and VerifyFile falls back to
            // reading the file.
            if (!entry.tree) {
                auto checksums = std::make_shared<StreamChecksums>();
                if (burn_source* recording = StreamChecksums::Recording(source, checksums)) {
                    source = recording;
                    session.read.emplace_back(file, std::move(checksums));
                }
            }
        }
        // The size is asked of the outermost source, the one that will be read. A size is pushed
        // with each track, here and for audio, so the two lists share their indexes.
        session.sizes.push_back(static_cast<std::uint64_t>(source->get_size(source)));
        session.tracks.push_back({source, audio, "", ""});
    }
    return kExceptionNone;
}

// Moves the recorded checksums to where VerifyFile looks for them. A later write of the same path
// replaces the earlier ones, and within one session the last track made from a path wins.
void LibburnKitDrive::KeepReadChecksums(SessionTracks& session) {
    for (auto& [file, checksums] : session.read) readChecksums_[file] = std::move(checksums);
    session.read.clear();
}

std::int32_t LibburnKitDrive::Burn(const WriteSettings& settings, SessionTracks& session, KitError& error) {
    int lastTrack = 0;
    Callback(KitCallbackNumber::WriteStarted, 0, 0);
    const auto result = WriteSession(
        settings, session.tracks,
        [&](int track, int count, std::uint64_t done, std::uint64_t total) {
            // Track progress is sent when the number changes and there is more than one track, so
            // a session with one track sends none.
            if (track != lastTrack && count > 1) {
                lastTrack = track;
                Callback(KitCallbackNumber::TrackProgress, static_cast<std::uint64_t>(track),
                         static_cast<std::uint64_t>(count));
            }
            // The total goes first here and in ReadProgress, while VerifyProgress sends the amount
            // done first.
            Callback(KitCallbackNumber::WriteProgress, total, done);
            // A source that changed ends the write: nothing more of it goes to the disc.
            return !cancel_ && !session.Faulted();
        },
        cancel_, error);
    // The fault is looked at before the result, because stopping the write for it makes the
    // session itself fail, and that failure would hide which file changed. WriteDone is sent after
    // neither kind of failure.
    if (session.Faulted()) return session.Outcome(result, error);
    if (result) return result;
    Callback(KitCallbackNumber::WriteDone, 0, 0);
    return kExceptionNone;
}

// This and the other write forms differ in how they build the entry list. The unnamed parameters
// have no effect, and the audio argument is false throughout, so samples are recognised by
// CheckAudio from the files themselves.
std::int32_t LibburnKitDrive::SessionAtOnce(std::span<const WriteEntry> session, bool, bool testWrite,
                                            bool leaveOpen, std::int32_t, std::int32_t, KitError& error) {
    return Write(session, false, testWrite, leaveOpen, error);
}

std::int32_t LibburnKitDrive::SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t,
                                                    std::int32_t, std::int32_t, std::int32_t,
                                                    KitError& error) {
    // The span refers to this local entry, so it must not be kept beyond the call. The disc is not
    // asked to stay open in this form.
    const WriteEntry entry{std::string(image), nullptr};
    return Write(std::span(&entry, 1), false, testWrite, false, error);
}

std::int32_t LibburnKitDrive::DiscAtOnceFromFile(DiscAtOnceForm, std::span<const WriteEntry> tracks, bool,
                                                 bool testWrite, std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, KitError& error) {
    return Write(tracks, false, testWrite, false, error);
}

std::int32_t LibburnKitDrive::DiscAtOnceFromTree(DiscAtOnceForm, KitTree& tree, bool, bool testWrite,
                                                 std::int32_t, std::int32_t, std::int32_t, KitError& error) {
    const WriteEntry entry{"", &tree};
    return Write(std::span(&entry, 1), false, testWrite, false, error);
}

std::int32_t LibburnKitDrive::TrackAtOnceFromFile(std::string_view file, bool, bool testWrite, bool leaveOpen,
                                                  std::int32_t, std::int32_t, KitError& error) {
    // A folder or a device is refused here as well, with the same "not found" error as a missing
    // path.
    if (!std::filesystem::is_regular_file(std::string(file))) {
        return SystemFailure(error, "Cannot open " + std::string(file), ENOENT);
    }
    if (testWrite) {
        // A test write runs now, whole, in the drive's simulation mode: its outcome is the one a
        // real write would have, and the disc is left as it was.
        const WriteEntry entry{std::string(file), nullptr};
        return Write(std::span(&entry, 1), false, true, leaveOpen, error);
    }
    // A real write burns nothing yet: the file waits for CloseSession, so several calls end up as
    // tracks of one session. A problem with the file's content therefore shows there and not here.
    pending_.push_back({std::string(file), false});
    // The session has one setting for all its tracks, so the last call before CloseSession
    // decides.
    leftOpen_ = leaveOpen;
    return kExceptionNone;
}

// A CD's data goes on in Mode 1 whatever xa asks: libburn writes no other data form, so this
// drive tells its callers that it does not write CD-ROM XA (WritesCdRomXa).
std::int32_t LibburnKitDrive::TrackAtOnceFromTree(KitTree& tree, bool, bool testWrite, bool leaveOpen,
                                                  std::int32_t, std::int32_t, KitError& error) {
    const WriteEntry entry{"", &tree};
    return Write(std::span(&entry, 1), false, testWrite, leaveOpen, error);
}

std::int32_t LibburnKitDrive::CloseSession(KitError& error) {
    // With nothing queued, closing succeeds without touching the drive, so it can follow a write
    // that has already run.
    if (pending_.empty()) return kExceptionNone;
    std::vector<WriteEntry> entries;
    for (const auto& p : pending_) entries.push_back({p.file, nullptr});
    // The queue is emptied before the write, so a failed session is not written again by the next
    // CloseSession; its tracks have to be added anew.
    pending_.clear();
    return Write(entries, false, false, leftOpen_, error);
}

// --- verification ---

std::int32_t LibburnKitDrive::VerifyFile(std::string_view file, std::uint32_t startAddress,
                                         std::uint32_t& lastBlock, std::int32_t, KitError& error) {
    cancel_ = false;
    lastBlock = startAddress;
    // A file this drive wrote is compared with what the write read from it, not with what the
    // file holds now.
    if (const auto read = readChecksums_.find(std::string(file)); read != readChecksums_.end())
        return VerifyChecksums(*read->second, file, startAddress, lastBlock, error);
    Fd source(::open(std::string(file).c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return SystemFailure(error, "Cannot open " + std::string(file), errno);
    Fd medium(OpenMedium());
    if (medium.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    struct stat st {};
    ::fstat(source.get(), &st);
    // The length is fixed here. An empty file skips the loop and passes, with lastBlock left at
    // startAddress.
    const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
    const bool cdImage = IsCdImage();
    std::vector<std::uint8_t> expected(kVerifyChunk), actual(kVerifyChunk);
    for (std::uint64_t done = 0; done < total;) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        // A file of 150000 bytes is compared in pieces of 65536, 65536 and 18928.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kVerifyChunk, total - done));
        std::size_t gotSource = 0, gotMedium = 0;
        if (!ReadFull(source.get(), std::span(expected.data(), want), done, gotSource)) {
            return SystemFailure(error, "Read " + std::string(file), errno);
        }
        // The address is widened before the multiplication: block 2097152 lies at 4 GiB, which 32
        // bits cannot hold.
        if (!ReadMedium(medium.get(), cdImage, std::span(actual.data(), want),
                        std::uint64_t{startAddress} * 2048 + done, gotMedium)) {
            return SystemFailure(error, "Read " + MediumPath(), errno);
        }
        for (std::size_t i = 0; i < want; ++i) {
            // The count is tested first because past gotMedium the buffer still holds old bytes. A
            // disc that ends early thus counts as different from its first missing byte on.
            if (i >= gotMedium || expected[i] != actual[i]) {
                // Names the block of the first wrong byte: with a start of 1000, done at 65536 and
                // i at 5000, byte 70536 lies in block 34 of the file, so 1034 on the disc.
                lastBlock = startAddress + static_cast<std::uint32_t>((done + i) / 2048);
                return error.Set(kExceptionFailed, "Verification found a difference in " + std::string(file));
            }
        }
        done += want;
        // lastBlock is the last block compared, not the one after it, hence the 1 taken off.
        lastBlock = startAddress + Blocks(done) - 1;
        Callback(KitCallbackNumber::VerifyProgress, Blocks(done), Blocks(total));
    }
    return kExceptionNone;
}

std::int32_t LibburnKitDrive::VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock,
                                         std::int32_t, KitError& error) {
    cancel_ = false;
    lastBlock = startAddress;
    // MakeTracks records no checksums for such a tree, so its image file has to exist still when
    // the disc is verified.
    if (auto* image = dynamic_cast<ImageFileTree*>(&tree)) {
        return VerifyFile(image->File().string(), startAddress, lastBlock, 1, error);
    }
    auto* iso = dynamic_cast<IsoTree*>(&tree);
    const auto checksums = iso ? iso->Checksums() : nullptr;
    // Null for a tree whose stream no write has taken, and for a tree of another kind.
    if (!checksums) return error.Set(kExceptionFailed, "The tree was not written");
    return VerifyChecksums(*checksums, "the data track", startAddress, lastBlock, error);
}

// Reads the disc in the same chunks the recorder hashed, so the source files are not needed. On a
// difference lastBlock stays at the end of the last good chunk, or at startAddress if the first
// one fails, which is less exact than VerifyFile's byte comparison.
std::int32_t LibburnKitDrive::VerifyChecksums(const StreamChecksums& checksums, std::string_view what,
                                              std::uint32_t startAddress, std::uint32_t& lastBlock,
                                              KitError& error) {
    Fd medium(OpenMedium());
    if (medium.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    const std::uint64_t total = checksums.Bytes();
    const bool cdImage = IsCdImage();
    std::vector<std::uint8_t> chunk(StreamChecksums::kChunkBytes);
    const auto& expected = checksums.Chunks();
    for (std::size_t index = 0; index < expected.size(); ++index) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        const std::uint64_t offset = std::uint64_t{index} * StreamChecksums::kChunkBytes;
        // The last chunk is cut to the bytes that are left; hashing a full buffer there would take
        // in bytes of the chunk before it and could not match.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - offset));
        std::size_t got = 0;
        if (!ReadMedium(medium.get(), cdImage, std::span(chunk.data(), want),
                        std::uint64_t{startAddress} * 2048 + offset, got)) {
            return SystemFailure(error, "Read " + MediumPath(), errno);
        }
        // The length is tested first, so a short read counts as a difference without hashing
        // leftover bytes.
        if (got < want || StreamChecksums::Hash(std::span(chunk.data(), want)) != expected[index]) {
            return error.Set(kExceptionFailed, "Verification found a difference in " + std::string(what));
        }
        lastBlock = startAddress + Blocks(offset + want) - 1;
        Callback(KitCallbackNumber::VerifyProgress, Blocks(offset + want), Blocks(total));
    }
    return kExceptionNone;
}

// --- reading ---

std::int32_t LibburnKitDrive::ReadThroughCdio(
    const std::function<std::int32_t(CdReader&, const CdReader::Progress&)>& read, KitError& error) {
    // Shared by the grab calls: opens the reader, runs the given read and ties it to the callback
    // and the cancel flag. The reader lives until this returns, so the function passed in must not
    // keep a reference to it.
    cancel_ = false;
    const auto reader = CdReader::Open(CdReaderPath(), error);
    if (!reader) return error.exception;
    // Returning false from the progress function is how a Cancel reaches the reader, so it takes
    // effect at the next progress report.
    return read(*reader, [&](std::uint64_t done, std::uint64_t total) {
        Callback(KitCallbackNumber::ReadProgress, total, done);
        return !cancel_;
    });
}

// The kit's safe-grabbing setting is read when the track is grabbed, so a change to it applies
// from the next grab on; whole-disc reads do not use it.
std::int32_t LibburnKitDrive::GrabTrack(std::uint32_t track, std::string_view target, KitError& error) {
    return ReadThroughCdio(
        [&](CdReader& reader, const CdReader::Progress& progress) {
            return reader.GrabTrack(track, std::string(target), kit_.SafeGrabbing(), progress, error);
        },
        error);
}

std::int32_t LibburnKitDrive::GrabWholeDisc(std::string_view target, KitError& error) {
    return ReadThroughCdio(
        [&](CdReader& reader, const CdReader::Progress& progress) {
            return reader.GrabDisc(std::string(target), progress, error);
        },
        error);
}

// The six numbers are not used: a CD and a DVD are both read by GrabWholeDisc, which leaves the
// differences to the reader.
std::int32_t LibburnKitDrive::GrabCD(std::string_view target, const std::array<std::int32_t, 6>&,
                                     KitError& error) {
    return GrabWholeDisc(target, error);
}

std::int32_t LibburnKitDrive::GrabDVD(std::string_view target, const std::array<std::int32_t, 5>&,
                                      KitError& error) {
    return GrabWholeDisc(target, error);
}

}  // namespace brisquel::burnkit
