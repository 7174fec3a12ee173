#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The burning kit: every drive operation of the device library goes through these calls.
// Two implementations: LinuxBurnKit (libburn, libisofs, SG_IO) and FakeBurnKit (a scriptable
// virtual disc for tests). Each call returns an exception number (0 success) and fills the
// error block on failure.
namespace brisquel::burnkit {

// Exception numbers.
inline constexpr std::int32_t kExceptionNone = 0;
inline constexpr std::int32_t kExceptionFailed = 1;
inline constexpr std::int32_t kExceptionNotSupported = 3;
inline constexpr std::int32_t kExceptionSystem = 5;   // systemError holds errno
inline constexpr std::int32_t kExceptionCommand = 8;  // failure record filled
inline constexpr std::int32_t kExceptionCancelled = 14;
// A source of the write changed while it was read for the disc (or could not be read): the
// text names the file and what changed.
inline constexpr std::int32_t kExceptionSourceChanged = 16;

// Failure record of a command failure: byte 0 valid, 1 command length, 2-17 command,
// 18 sense length, 19-50 sense data, 51-53 transport, target and host-adapter ids.
inline constexpr std::size_t kFailureRecordSize = 54;
inline constexpr std::size_t kExceptionTextSize = 1024;

struct KitError {
    std::int32_t exception = kExceptionNone;
    std::uint32_t systemError = 0;
    std::string text;
    std::array<std::uint8_t, kFailureRecordSize> failure{};

    void Clear() { *this = KitError{}; }
    // Fills the block and returns the exception number, for `return error.Set(...)`.
    std::int32_t Set(std::int32_t number, std::string_view message, std::uint32_t system = 0);
    // A command failure with its command block and sense data.
    std::int32_t SetCommandFailure(std::string_view message, std::span<const std::uint8_t> command,
                                   std::span<const std::uint8_t> sense);
};

// Inserted-disc type codes of GetInsertedDiscType.
namespace DiscType {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t CdRom = 1;
inline constexpr std::int32_t CdR = 2;
inline constexpr std::int32_t CdRw = 3;
inline constexpr std::int32_t DvdRom = 4;
inline constexpr std::int32_t DvdR = 5;
inline constexpr std::int32_t DvdRw = 6;
inline constexpr std::int32_t DvdPlusR = 7;
inline constexpr std::int32_t DvdPlusRw = 8;
inline constexpr std::int32_t DvdRam = 9;
inline constexpr std::int32_t DvdPlusRDl = 10;
inline constexpr std::int32_t DvdRDl = 11;
inline constexpr std::int32_t BdR = 12;
inline constexpr std::int32_t BdRe = 13;
inline constexpr std::int32_t Unknown = 14;
inline constexpr std::int32_t HdDvd = 15;
}  // namespace DiscType

// Whether a disc type is a CD: pressed, recordable or rewritable.
constexpr bool IsCdDiscType(std::int32_t type) {
    return type == DiscType::CdRom || type == DiscType::CdR || type == DiscType::CdRw;
}

// Numbers of the kit callback (number, context, first, second). Pointer targets are
// std::uint64_t unless stated.
namespace KitCallbackNumber {
inline constexpr std::int32_t Counter = 0;    // context points to a std::uint32_t counter
inline constexpr std::int32_t NameClash = 3;  // first: NameClashRecord*
inline constexpr std::int32_t Sizes = 5;
inline constexpr std::int32_t FillingCache = 6;
inline constexpr std::int32_t CacheFilled = 7;
inline constexpr std::int32_t ClearingCache = 8;
inline constexpr std::int32_t CacheCleared = 9;
inline constexpr std::int32_t Wait = 10;
inline constexpr std::int32_t ReadProgress = 11;   // first total, second done
inline constexpr std::int32_t WriteProgress = 12;  // first total, second done
inline constexpr std::int32_t TrackProgress = 14;  // first current track, second track count
inline constexpr std::int32_t SectionProgress = 16;
inline constexpr std::int32_t BadBlock = 18;
inline constexpr std::int32_t EccBadBlock = 19;
inline constexpr std::int32_t ReadRetry = 20;
inline constexpr std::int32_t Formatting = 21;
inline constexpr std::int32_t FormattingDone = 22;
inline constexpr std::int32_t Phase = 26;
inline constexpr std::int32_t Padding = 27;
inline constexpr std::int32_t PaddingDone = 28;
inline constexpr std::int32_t VerifyProgress = 36;  // first done, second total (std::uint32_t)
inline constexpr std::int32_t PadProgress = 39;     // first total, second done
inline constexpr std::int32_t WriteStarted = 40;
inline constexpr std::int32_t WriteDone = 41;
}  // namespace KitCallbackNumber

using KitCallback = std::int32_t (*)(std::int32_t number, void* context, void* first, void* second);

// Record of callback number 3: a name in a tree clashes with one already there. The
// receiver renames it in place and sets action to kActionRenamed.
struct NameClashRecord {
    static constexpr std::size_t kNameBytes = 536;
    static constexpr std::uint32_t kActionRenamed = 2;
    std::uint8_t joliet = 0;  // 0: ISO 9660 name (chars); otherwise a Joliet name (char16_t)
    alignas(char16_t) std::array<std::uint8_t, kNameBytes> name{};
    std::uint32_t action = 0;

    std::string IsoName() const;
    std::u16string JolietName() const;
    void SetIsoName(std::string_view text);
    void SetJolietName(std::u16string_view text);
    std::span<char> IsoBuffer() { return {reinterpret_cast<char*>(name.data()), kNameBytes}; }
    std::span<char16_t> JolietBuffer() {
        return {reinterpret_cast<char16_t*>(name.data()), kNameBytes / sizeof(char16_t)};
    }
};

struct DeviceInformation {
    std::string vendor;
    std::string product;
    std::string revision;
    std::uint32_t bufferSize = 0;
};

// Flag order of the supported write modes.
namespace WriteMode {
inline constexpr std::size_t TrackAtOnce = 0;
inline constexpr std::size_t SessionAtOnce = 1;
inline constexpr std::size_t DiscAtOncePq = 2;
inline constexpr std::size_t DiscAtOnceRaw = 3;
}  // namespace WriteMode

inline constexpr std::size_t kMediaFormatCount = 42;

// Disc status of GetDiscInformation.
inline constexpr std::uint8_t kDiscBlank = 0;
inline constexpr std::uint8_t kDiscAppendable = 1;
inline constexpr std::uint8_t kDiscComplete = 2;

struct DiscInformation {
    std::uint8_t discStatus = kDiscBlank;
    std::uint8_t sessions = 0;
};

// Track number of GetTrackInformation for the next writable track.
inline constexpr std::uint32_t kNextWritableTrack = 255;

struct TrackInformation {
    std::uint32_t startAddress = 0;
    std::uint32_t nextWritableAddress = 0;
    std::uint32_t freeBlocks = 0;
    std::uint32_t trackSize = 0;
};

struct TocTrack {
    bool audio = false;
    std::uint8_t session = 1;
    std::uint32_t startAddress = 0;
    std::uint32_t blocks = 0;
};

struct TocInformation {
    bool dvd = false;
    std::vector<TocTrack> tracks;  // track 1 first
};

// Speeds in KB/s; 0xFFFF asks for the fastest.
inline constexpr std::uint32_t kFastestSpeed = 0xFFFF;

struct Speeds {
    std::uint32_t maxRead = 0;
    std::uint32_t maxWrite = 0;
    std::uint32_t currentRead = 0;
    std::uint32_t currentWrite = 0;
};

// Direction of ExecuteGeneric.
enum class DataDirection { Read = 0, Write = 1 };

// One entry of a session or disc-at-once write: a file, or (session of one entry) a tree.
class KitTree;
class JobSources;
struct DvdVideoRecord;
struct WriteEntry {
    std::string file;
    KitTree* tree = nullptr;
};

// Flavour of the disc-at-once calls.
enum class DiscAtOnceForm { RawPW, PQ };

// A data tree (ISO 9660 with optional Joliet names) or a DVD-video image, made by the kit.
class KitTree {
public:
    virtual ~KitTree() = default;
    // Adds a file (source set) or a folder (source null) below parent (0: the root). The
    // new node's handle goes to *node when given.
    virtual std::int32_t Add(const char* source, std::string_view name, std::uintptr_t parent,
                             std::uintptr_t* node, KitError& error) = 0;
    virtual std::int32_t BuildImage(std::uint32_t startAddress, std::int32_t level, bool xa,
                                    std::string_view label, std::string_view second, std::string_view third,
                                    KitError& error) = 0;
    virtual std::int32_t GetLevel() const = 0;
    virtual std::uint64_t SizeBytes() const = 0;
    // The run's record of its sources (JobSources.h): every file added is held against it.
    virtual void TakeSourcesInto(std::shared_ptr<JobSources> sources) { (void)sources; }
};

// One drive. The callback given at creation receives the progress of every call.
class KitDrive {
public:
    virtual ~KitDrive() = default;
    // Asks the running call to stop; it then returns kExceptionCancelled. Any thread.
    virtual std::int32_t Cancel() = 0;

    virtual std::int32_t GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) = 0;
    virtual std::int32_t Load(KitError& error) = 0;
    virtual std::int32_t Eject(KitError& error) = 0;
    virtual std::int32_t TestUnitReady(KitError& error) = 0;
    virtual std::int32_t GetInsertedDiscType() = 0;

    virtual std::int32_t GetDeviceInformation(DeviceInformation& info, KitError& error) = 0;
    virtual std::int32_t GetAdvancedSupportedMediaFormats(std::array<std::uint8_t, kMediaFormatCount>& flags,
                                                          KitError& error) = 0;
    virtual std::int32_t ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError& error) = 0;
    virtual std::int32_t GetBUP(bool& supported, bool& enabled, KitError& error) = 0;
    virtual std::int32_t SetBUP(bool enabled, KitError& error) = 0;
    virtual std::int32_t GetSpeeds(Speeds& speeds, KitError& error) = 0;
    virtual std::int32_t SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) = 0;
    virtual std::int32_t SendOPC(KitError& error) = 0;
    // DVD copy protection: the protection system type and the disc's region mask.
    virtual std::int32_t GetDVDProtectionSystem(std::uint8_t& system, KitError& error) = 0;
    virtual std::int32_t GetDVDRegionMask(std::uint8_t& mask, KitError& error) = 0;
    // Region playback control of the drive: type code, vendor resets left, user changes left,
    // drive region mask, RPC scheme.
    virtual std::int32_t GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) = 0;

    virtual std::int32_t GetDiscInformation(DiscInformation& info, KitError& error) = 0;
    virtual std::int32_t GetTrackInformation(std::uint32_t track, TrackInformation& info,
                                             KitError& error) = 0;
    virtual std::int32_t GetTOCInformation(TocInformation& toc, KitError& error) = 0;
    // A raw command of up to 12 bytes; data moves through buffer in the given direction.
    virtual std::int32_t ExecuteGeneric(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                        DataDirection direction, KitError& error) = 0;

    // Whether the medium in the drive holds CD-Text: a CD does, a DVD or BD does not.
    virtual bool TakesCdText() { return IsCdDiscType(GetInsertedDiscType()); }
    virtual void SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) = 0;
    // Whether the xa argument of the write calls is taken: the data sectors of a CD written in
    // CD-ROM XA form (Mode 2 Form 1). A kit that cannot write them writes a CD's data in Mode 1
    // whatever xa asks, and says so here.
    virtual bool WritesCdRomXa() const { return false; }
    // The run's record of its sources (JobSources.h): every file a write reads is held
    // against it.
    virtual void TakeSourcesInto(std::shared_ptr<JobSources> sources) { (void)sources; }
    virtual std::int32_t SessionAtOnce(std::span<const WriteEntry> session, bool xa, bool testWrite,
                                       bool leaveOpen, std::int32_t n1, std::int32_t n2, KitError& error) = 0;
    virtual std::int32_t SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t n1,
                                               std::int32_t n2, std::int32_t flag1, std::int32_t flag2,
                                               KitError& error) = 0;
    virtual std::int32_t DiscAtOnceFromFile(DiscAtOnceForm form, std::span<const WriteEntry> tracks, bool xa,
                                            bool testWrite, std::int32_t zero, std::int32_t option,
                                            std::int32_t n1, std::int32_t n2, KitError& error) = 0;
    virtual std::int32_t DiscAtOnceFromTree(DiscAtOnceForm form, KitTree& tree, bool xa, bool testWrite,
                                            std::int32_t zero, std::int32_t n1, std::int32_t n2,
                                            KitError& error) = 0;
    virtual std::int32_t TrackAtOnceFromFile(std::string_view file, bool xa, bool testWrite, bool leaveOpen,
                                             std::int32_t n1, std::int32_t n2, KitError& error) = 0;
    virtual std::int32_t TrackAtOnceFromTree(KitTree& tree, bool xa, bool testWrite, bool leaveOpen,
                                             std::int32_t n1, std::int32_t n2, KitError& error) = 0;
    virtual std::int32_t CloseSession(KitError& error) = 0;
    // Compares the file with the disc from startAddress on; lastBlock gets the last block read.
    virtual std::int32_t VerifyFile(std::string_view file, std::uint32_t startAddress,
                                    std::uint32_t& lastBlock, std::int32_t n, KitError& error) = 0;
    virtual std::int32_t VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock,
                                    std::int32_t n, KitError& error) = 0;
    // Reads one track into a file: an audio track as WAV, a data track as 2048-byte blocks.
    // Reading progress comes through the callback (number 11).
    virtual std::int32_t GrabTrack(std::uint32_t track, std::string_view target, KitError& error) = 0;
    // Read every block of the disc into one image file: 2048-byte blocks of a data CD or a
    // DVD, 2352-byte raw sectors of a CD with audio tracks. The numbers are the caller's
    // reading choices, passed on as given. Reading progress comes through the callback (11).
    virtual std::int32_t GrabCD(std::string_view target, const std::array<std::int32_t, 6>& numbers,
                                KitError& error) = 0;
    virtual std::int32_t GrabDVD(std::string_view target, const std::array<std::int32_t, 5>& numbers,
                                 KitError& error) = 0;
};

// Source of a DVD-video image.
struct DvdVideoSource {
    std::string folder;  // the VIDEO_TS folder, or the folder that holds it
    std::string label;
    std::string publisher;
    std::string application;
    // The run's record of its sources: every file of the folders is held against it.
    std::shared_ptr<JobSources> sources{};
    // The files the run took as it started: the image holds exactly these. Without it, the
    // folders' files as they are now.
    std::shared_ptr<const DvdVideoRecord> record{};
};

// The kit as a whole: start and stop, drive and tree creation, process-wide switches.
class BurnKit {
public:
    virtual ~BurnKit() = default;
    virtual bool Start() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsStarted() const = 0;

    virtual std::int32_t CreateDrive(std::string_view deviceName, std::uint32_t cacheSize,
                                     KitCallback callback, void* context, std::unique_ptr<KitDrive>& drive,
                                     KitError& error) = 0;
    // Tree values as the caller gives them: value1 non-zero asks for ISO level 2 names,
    // value2 non-zero for Joliet names; value0 and value3 are kept for the caller.
    virtual std::int32_t CreateTree(KitCallback callback, void* context, std::int32_t value1,
                                    std::int32_t value0, std::int32_t value2, std::int32_t value3,
                                    std::unique_ptr<KitTree>& tree, KitError& error) = 0;
    // The image of a DVD-video source. What the image maker wrote, if anything, is in the
    // error's text on success too, for the log.
    virtual std::int32_t CreateDvdVideo(const DvdVideoSource& source, std::unique_ptr<KitTree>& tree,
                                        KitError& error) = 0;

    // 0 when the kit burns the file as CD audio as it is (a 44.1 kHz 16-bit stereo PCM WAV
    // file), else kExceptionNotSupported.
    virtual std::int32_t IsAudioFileSupported(std::string_view file) const;
    // Bytes the file's samples occupy on the CD.
    virtual std::int32_t GetAudioFileStreamSize(std::string_view file, std::uint64_t& bytes,
                                                KitError& error) const;

    virtual void SetSafeGrabbing(bool enabled) = 0;
    virtual bool SafeGrabbing() const = 0;
    virtual void SetFastReadToc(bool enabled) = 0;
    virtual bool GetDvdPadding() const = 0;
    virtual void SetDvdPadding(bool enabled) = 0;
};

}  // namespace brisquel::burnkit
