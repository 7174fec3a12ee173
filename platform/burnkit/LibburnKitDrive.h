#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/LibburnWriter.h"
#include "platform/burnkit/SourceCheck.h"
#include "platform/burnkit/StreamChecksums.h"
#include "platform/burnkit/WavFormat.h"

struct burn_source;

namespace brisquel::burnkit {

class LinuxBurnKit;

// What every drive of the Linux kit does alike, whatever holds its disc: writes go through
// libburn, one session per write (track-at-once files gather until CloseSession writes them
// together), with the CD-Text set for the next write; verification reads the medium back and
// compares; tracks and discs are read out through libcdio. A drive form supplies its medium,
// its checks before a write and the write itself from the tracks made of the entries.
class LibburnKitDrive : public KitDrive {
public:
    ~LibburnKitDrive() override = default;
    // Makes the drive usable: opens its channel or checks its files.
    virtual std::int32_t Open(KitError& error) = 0;

    std::int32_t Cancel() override;
    std::int32_t ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError& error) override;
    void SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) override;
    void TakeSourcesInto(std::shared_ptr<JobSources> sources) override { jobSources_ = std::move(sources); }
    std::int32_t SessionAtOnce(std::span<const WriteEntry> session, bool xa, bool testWrite, bool leaveOpen,
                               std::int32_t n1, std::int32_t n2, KitError& error) override;
    std::int32_t SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t n1,
                                       std::int32_t n2, std::int32_t flag1, std::int32_t flag2,
                                       KitError& error) override;
    std::int32_t DiscAtOnceFromFile(DiscAtOnceForm form, std::span<const WriteEntry> tracks, bool xa,
                                    bool testWrite, std::int32_t zero, std::int32_t option, std::int32_t n1,
                                    std::int32_t n2, KitError& error) override;
    std::int32_t DiscAtOnceFromTree(DiscAtOnceForm form, KitTree& tree, bool xa, bool testWrite,
                                    std::int32_t zero, std::int32_t n1, std::int32_t n2,
                                    KitError& error) override;
    std::int32_t TrackAtOnceFromFile(std::string_view file, bool xa, bool testWrite, bool leaveOpen,
                                     std::int32_t n1, std::int32_t n2, KitError& error) override;
    std::int32_t TrackAtOnceFromTree(KitTree& tree, bool xa, bool testWrite, bool leaveOpen, std::int32_t n1,
                                     std::int32_t n2, KitError& error) override;
    std::int32_t CloseSession(KitError& error) override;
    std::int32_t VerifyFile(std::string_view file, std::uint32_t startAddress, std::uint32_t& lastBlock,
                            std::int32_t n, KitError& error) override;
    std::int32_t VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock,
                            std::int32_t n, KitError& error) override;
    std::int32_t GrabTrack(std::uint32_t track, std::string_view target, KitError& error) override;
    std::int32_t GrabCD(std::string_view target, const std::array<std::int32_t, 6>& numbers,
                        KitError& error) override;
    std::int32_t GrabDVD(std::string_view target, const std::array<std::int32_t, 5>& numbers,
                         KitError& error) override;

protected:
    LibburnKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context);

    // The tracks of one write, made from its entries: they own their burn sources until the
    // burning library takes them, and free what is left with this object.
    struct SessionTracks {
        SessionTracks() = default;
        SessionTracks(const SessionTracks&) = delete;
        SessionTracks& operator=(const SessionTracks&) = delete;
        ~SessionTracks();

        std::vector<WriteTrack> tracks;
        std::vector<std::uint64_t> sizes;  // the bytes of each track's source
        // The first file of the write found changed while it was read; and each tree's.
        std::shared_ptr<SourceFault> fault = std::make_shared<SourceFault>();
        std::vector<std::shared_ptr<SourceFault>> treeFaults;
        // The checksums of each data file's bytes as the write read them.
        std::vector<std::pair<std::string, std::shared_ptr<StreamChecksums>>> read;

        bool Faulted() const;
        // A source found changed fails the write, whatever else its result was.
        std::int32_t Outcome(std::int32_t result, KitError& error) const;
    };

    // The file or device the disc's blocks are read back from.
    virtual std::string MediumPath() const = 0;
    // True when the medium holds its data blocks in the raw sectors of a bin/cue CD image.
    virtual bool IsCdImage() const { return false; }
    // Opens the medium for reading back (-1 with errno on failure): a device without closing
    // its tray.
    virtual int OpenMedium() const;
    // What libcdio reads tracks and discs from: the medium, or a CD image's cue sheet.
    virtual std::string CdReaderPath() const { return MediumPath(); }
    // Refuses a write the disc cannot take, before anything is read or written.
    virtual std::int32_t CheckWritable(KitError& error);
    // Writes entries that passed the checks as one session; `withAudio` says that CD audio is
    // among them.
    virtual std::int32_t WriteEntries(std::span<const WriteEntry> entries, bool audio, bool withAudio,
                                      bool testWrite, bool leaveOpen, KitError& error) = 0;

    std::int32_t Callback(std::int32_t number, std::uint64_t first, std::uint64_t second);
    // Writes entries (files or trees) as one session at the next writable address.
    std::int32_t Write(std::span<const WriteEntry> entries, bool audio, bool testWrite, bool leaveOpen,
                       KitError& error);
    // Makes a track of each entry: a tree's image or a file's bytes. With `wavAsAudio` a
    // CD-audio WAV file becomes an audio track of its samples, with the CD-Text set for its
    // number.
    std::int32_t MakeTracks(std::span<const WriteEntry> entries, bool audio, bool wavAsAudio,
                            SessionTracks& session, KitError& error);
    // The disc's CD-Text (performer, title) set for this write; the set is used up.
    std::pair<std::string, std::string> TakeDiscText();
    // Writes the session's tracks with libburn as one session, with its progress through the
    // callback; a source found changed ends the write at once and is its result.
    std::int32_t Burn(const WriteSettings& settings, SessionTracks& session, KitError& error);
    // Keeps the checksums of what a write that succeeded read from its data files, for their
    // verification.
    void KeepReadChecksums(SessionTracks& session);
    // Reads the whole disc out through libcdio.
    virtual std::int32_t GrabWholeDisc(std::string_view target, KitError& error);

    LinuxBurnKit& kit_;
    std::string name_;
    KitCallback callback_;
    void* context_;
    std::atomic<bool> cancel_{false};
    struct Pending {
        std::string file;
        bool audio = false;
    };
    std::vector<Pending> pending_;
    // CD-Text of the next write by track (0 the disc): performer, title.
    std::map<std::int32_t, std::pair<std::string, std::string>> cdText_;
    // Whether the last session, or the one CloseSession will write, leaves the disc open.
    bool leftOpen_ = false;
    // By file: what the last write that succeeded read from it (VerifyFile compares with it).
    std::map<std::string, std::shared_ptr<StreamChecksums>> readChecksums_;
    // The run's record of its sources: the files a write reads (not an image the kit made).
    std::shared_ptr<JobSources> jobSources_;

private:
    // Opens CdReaderPath() with libcdio and reads with it, the reading progress going through
    // the callback.
    std::int32_t ReadThroughCdio(
        const std::function<std::int32_t(CdReader&, const CdReader::Progress&)>& read, KitError& error);
    // A WAV file among CD audio tracks that is not CD audio itself would become a data track
    // of its bytes, header and all, which no player plays. And no drive records CD audio on a
    // DVD. `withAudio` says whether CD audio is among the entries.
    std::int32_t CheckAudio(std::span<const WriteEntry> entries, bool& withAudio, KitError& error);
    // Compares the disc from startAddress on with the checksums of what was written there.
    std::int32_t VerifyChecksums(const StreamChecksums& checksums, std::string_view what,
                                 std::uint32_t startAddress, std::uint32_t& lastBlock, KitError& error);
};

}  // namespace brisquel::burnkit
