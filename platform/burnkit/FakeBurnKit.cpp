/*
 * Plays a burning library with its drive and disc in memory: calls are logged, can be made to fail
 * by the script, and read or change a scripted disc. FakeBurnKit hands out FakeDrive and FakeTree
 * objects that keep a reference to it, so it has to outlive them. They share its script, call log
 * and mutex. A burn sends progress callbacks and, unless it is a test write, appends its tracks to
 * the script's table of contents, which later track queries report.
 */
#include "platform/burnkit/FakeBurnKit.h"
#include "platform/burnkit/WavFormat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace brisquel::burnkit {

namespace {

// A file that cannot be sized counts as 0 bytes, so a missing source does not by itself make a
// call fail.
std::uint64_t FileSize(std::string_view file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(file), ec);
    return ec ? 0 : size;
}

// Rounds up to whole 2048-byte blocks: 0 bytes give 0, 1 byte gives 1 and 2049 bytes give 2.
std::uint32_t Blocks(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + 2047) / 2048);
}

// Keeps the image as a flat list of entries, each with the number of its parent node. No file
// content is read; only sizes count.
class FakeTree final : public KitTree {
public:
    FakeTree(FakeBurnKit& kit, KitCallback callback, void* context, bool joliet, std::int32_t level,
             std::uint64_t fixedSize)
        : kit_(kit),
          callback_(callback),
          context_(context),
          joliet_(joliet),
          level_(level),
          fixedSize_(fixedSize) {}

    std::int32_t Add(const char* source, std::string_view name, std::uintptr_t parent, std::uintptr_t* node,
                     KitError& error) override {
        if (const auto fault = kit_.Fault("TreeAdd", error)) return fault;
        std::string finalName(name);
        if (Exists(parent, finalName)) {
            NameClashRecord record;
            record.joliet = joliet_ ? 1 : 0;
            if (joliet_) {
                // Each char becomes one UTF-16 unit, and on the way back one char again, without
                // any decoding. This is exact for ASCII names.
                record.SetJolietName(std::u16string(finalName.begin(), finalName.end()));
            } else {
                record.SetIsoName(finalName);
            }
            // The callback answers through the record: it writes a new name into it and sets the
            // action to renamed. With any other action the entry is refused and nothing is added.
            if (callback_) callback_(KitCallbackNumber::NameClash, context_, &record, nullptr);
            if (record.action != NameClashRecord::kActionRenamed) {
                return error.Set(kExceptionFailed, "Name is not unique");
            }
            if (joliet_) {
                const auto wide = record.JolietName();
                finalName.assign(wide.begin(), wide.end());
            } else {
                finalName = record.IsoName();
            }
        }
        entries_.push_back({parent, finalName, source ? FileSize(source) : 0});
        kit_.Record("TreeAdd(" + finalName + ")");
        // Taken after the entry was added, so the first node is 1 and no entry has the number 0.
        if (node) *node = entries_.size();
        return kExceptionNone;
    }

    std::int32_t BuildImage(std::uint32_t startAddress, std::int32_t level, bool xa, std::string_view label,
                            std::string_view, std::string_view, KitError& error) override {
        if (const auto fault = kit_.Fault("TreeBuildImage", error)) return fault;
        kit_.Record("TreeBuildImage(" + std::string(label) + "," + std::to_string(startAddress) + "," +
                    std::to_string(level) + "," + std::to_string(xa ? 1 : 0) + ")");
        return kExceptionNone;
    }

    std::int32_t GetLevel() const override { return level_; }

    std::uint64_t SizeBytes() const override {
        // A size set by the script wins over the sum; 0 means that none is set.
        if (fixedSize_) return fixedSize_;
        // The sum starts at 65536 bytes and adds each file in whole blocks: a single file of 3000
        // bytes takes 2 blocks and gives 65536 + 4096 = 69632.
        std::uint64_t sum = 64 * 1024;
        for (const auto& entry : entries_) sum += Blocks(entry.size) * 2048ull;
        return sum;
    }

    const std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : entries_) names.push_back(entry.name);
        return names;
    }

private:
    struct Entry {
        std::uintptr_t parent;
        std::string name;
        std::uint64_t size;
    };

    bool Exists(std::uintptr_t parent, const std::string& name) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.parent == parent && e.name == name; });
    }

    FakeBurnKit& kit_;
    KitCallback callback_;
    void* context_;
    bool joliet_;
    std::int32_t level_;
    std::uint64_t fixedSize_;
    std::vector<Entry> entries_;
};

// Keeps only its own settings: the cancel flag, speeds, BUP, session number and page buffer. The
// disc and tray are in the kit's script, so drives made by one kit share them.
class FakeDrive final : public KitDrive {
public:
    FakeDrive(FakeBurnKit& kit, KitCallback callback, void* context)
        : kit_(kit), callback_(callback), context_(context) {}

    // Only raises a flag. TestUnitReady, Write, GrabTrack and GrabDisc take it down again with
    // exchange(false), so one Cancel ends one operation, and a Cancel sent while none runs ends
    // the next of them.
    std::int32_t Cancel() override {
        cancelled_ = true;
        kit_.Record("Cancel");
        return kExceptionNone;
    }

    std::int32_t GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) override {
        // Fault locks the kit's mutex itself, so here and in the methods below it is asked before
        // the lock is taken.
        if (const auto fault = kit_.Fault("GetMediaTrayStatus", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        discPresent = kit_.Script().discPresent;
        trayOpen = kit_.Script().trayOpen;
        return kExceptionNone;
    }

    std::int32_t Load(KitError& error) override {
        kit_.Record("Load");
        if (const auto fault = kit_.Fault("Load", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        auto& s = kit_.Script();
        // A tray that never closes still gives a successful Load; the caller can tell only from
        // the tray status or TestUnitReady.
        if (!s.trayNeverCloses) {
            s.trayOpen = false;
            s.discPresent = s.discAfterLoad;
        }
        return kExceptionNone;
    }

    std::int32_t Eject(KitError& error) override {
        kit_.Record("Eject");
        if (const auto fault = kit_.Fault("Eject", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        if (!kit_.Script().trayNeverOpens) kit_.Script().trayOpen = true;
        return kExceptionNone;
    }

    std::int32_t TestUnitReady(KitError& error) override {
        kit_.Record("TestUnitReady");
        // A pending cancel comes before both the injected fault and the scripted failures, and
        // leaves their count as it is.
        if (cancelled_.exchange(false)) return error.Set(kExceptionCancelled, "Cancelled");
        if (const auto fault = kit_.Fault("TestUnitReady", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        auto& s = kit_.Script();
        // The counter goes down by one with each failure: with 2 set and a disc in the closed
        // tray, two calls fail and the third succeeds. A missing disc or an open tray fails for as
        // long as it lasts.
        if (s.unitReadyFailures > 0 || !s.discPresent || s.trayOpen) {
            if (s.unitReadyFailures > 0) --s.unitReadyFailures;
            const std::uint8_t command[6]{};
            // SCSI sense data for "not ready, medium not present". The counted failures send it
            // too, even with a disc in the tray.
            const std::uint8_t sense[18]{0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A};
            return error.SetCommandFailure("Unit not ready", command, sense);
        }
        return kExceptionNone;
    }

    std::int32_t GetInsertedDiscType() override {
        std::lock_guard lock(kit_.Mutex());
        return kit_.Script().discType;
    }

    bool WritesCdRomXa() const override {
        std::lock_guard lock(kit_.Mutex());
        return kit_.Script().writesCdRomXa;
    }

    std::int32_t GetDeviceInformation(DeviceInformation& info, KitError& error) override {
        if (const auto fault = kit_.Fault("GetDeviceInformation", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        info = kit_.Script().device;
        return kExceptionNone;
    }

    std::int32_t GetAdvancedSupportedMediaFormats(std::array<std::uint8_t, kMediaFormatCount>& flags,
                                                  KitError& error) override {
        if (const auto fault = kit_.Fault("GetAdvancedSupportedMediaFormats", error)) return fault;
        flags.fill(0);
        flags[0] = flags[1] = 1;
        return kExceptionNone;
    }

    std::int32_t ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError& error) override {
        if (const auto fault = kit_.Fault("ProbeSupportedWriteModes", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        flags = kit_.Script().writeModes;
        return kExceptionNone;
    }

    std::int32_t GetBUP(bool& supported, bool& enabled, KitError& error) override {
        if (const auto fault = kit_.Fault("GetBUP", error)) return fault;
        supported = true;
        enabled = bup_;
        return kExceptionNone;
    }

    std::int32_t SetBUP(bool enabled, KitError& error) override {
        kit_.Record(std::string("SetBUP(") + (enabled ? "1" : "0") + ")");
        if (const auto fault = kit_.Fault("SetBUP", error)) return fault;
        bup_ = enabled;
        return kExceptionNone;
    }

    std::int32_t GetSpeeds(Speeds& speeds, KitError& error) override {
        if (const auto fault = kit_.Fault("GetSpeeds", error)) return fault;
        // The first two values are fixed. The last two are whatever SetSpeeds was last given,
        // stored without rounding or limits, and kFastestSpeed before that.
        speeds = {8448, 8448, read_, write_};
        return kExceptionNone;
    }

    std::int32_t SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) override {
        kit_.Record("SetSpeeds(" + std::to_string(read) + "," + std::to_string(write) + ")");
        if (const auto fault = kit_.Fault("SetSpeeds", error)) return fault;
        read_ = read;
        write_ = write;
        return kExceptionNone;
    }

    std::int32_t SendOPC(KitError& error) override {
        kit_.Record("SendOPC");
        return kit_.Fault("SendOPC", error);
    }

    std::int32_t GetDVDProtectionSystem(std::uint8_t& system, KitError& error) override {
        if (const auto fault = kit_.Fault("GetDVDProtectionSystem", error)) return fault;
        system = 0;
        return kExceptionNone;
    }

    std::int32_t GetDVDRegionMask(std::uint8_t& mask, KitError& error) override {
        if (const auto fault = kit_.Fault("GetDVDRegionMask", error)) return fault;
        mask = 0;
        return kExceptionNone;
    }

    std::int32_t GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) override {
        if (const auto fault = kit_.Fault("GetRPC", error)) return fault;
        values = {0, 4, 5, 0xFF, 1};
        return kExceptionNone;
    }

    std::int32_t GetDiscInformation(DiscInformation& info, KitError& error) override {
        if (const auto fault = kit_.Fault("GetDiscInformation", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        info.discStatus = kit_.Script().discStatus;
        // The last track's session number stands for the number of sessions, which holds while the
        // table of contents is in session order and numbered from 1.
        info.sessions =
            static_cast<std::uint8_t>(kit_.Script().toc.empty() ? 0 : kit_.Script().toc.back().session);
        return kExceptionNone;
    }

    std::int32_t GetTrackInformation(std::uint32_t track, TrackInformation& info, KitError& error) override {
        if (const auto fault = kit_.Fault("GetTrackInformation", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        const auto& s = kit_.Script();
        // Asks for the space after the last track. Write moves nextWritable and freeBlocks on, so
        // the answer changes after each real burn.
        if (track == kNextWritableTrack) {
            info = {s.nextWritable, s.nextWritable, s.freeBlocks, s.freeBlocks};
        } else if (track >= 1 && track <= s.toc.size()) {
            const auto& t = s.toc[track - 1];
            // Tracks count from 1 and the table from 0, hence track - 1 above. Track 0 and numbers
            // past the table end in the command failure below.
            info = {t.startAddress, 0, 0, t.blocks};
        } else {
            const std::uint8_t command[10]{0x52};
            const std::uint8_t sense[18]{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
            return error.SetCommandFailure("Invalid track", command, sense);
        }
        return kExceptionNone;
    }

    std::int32_t GetTOCInformation(TocInformation& toc, KitError& error) override {
        if (const auto fault = kit_.Fault("GetTOCInformation", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        toc.dvd = kit_.Script().dvd;
        toc.tracks = kit_.Script().toc;
        return kExceptionNone;
    }

    std::int32_t ExecuteGeneric(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                DataDirection direction, KitError& error) override {
        // The operation code is logged in decimal: a read with 0x28 appears as
        // "ExecuteGeneric(40)". An empty command counts as 0.
        const std::string opcode = std::to_string(command.empty() ? 0 : command[0]);
        kit_.Record("ExecuteGeneric(" + opcode + ")");
        kit_.RecordCommand(command);
        std::function<void(std::span<const std::uint8_t>)> hook;
        {
            std::lock_guard lock(kit_.Mutex());
            // The hook is copied under the lock and called after it is released, so it can call
            // kit methods that take the lock.
            hook = kit_.Script().onCommand;
        }
        if (hook) hook(command);
        if (const auto fault = kit_.Fault("ExecuteGeneric", error)) return fault;
        // The first fault name hits every command, this one a single operation code, such as
        // "ExecuteGeneric(40)".
        if (const auto fault = kit_.Fault("ExecuteGeneric(" + opcode + ")", error)) return fault;
        // ReadBlocks looks at bytes up to command[8], so a shorter command must not reach it; it
        // gets the page buffer instead.
        if (direction == DataDirection::Read && command.size() >= 10 && command[0] == 0x28) {
            return ReadBlocks(command, buffer, error);
        }
        if (direction == DataDirection::Read && command.size() >= 10 && command[0] == 0x52) {
            std::lock_guard lock(kit_.Mutex());
            // The table of contents answers track information; a blank disc without one
            // answers with the page buffer like any other read.
            const auto& s = kit_.Script();
            if (!s.toc.empty() || s.discStatus != kDiscBlank)
                return TrackInformationReply(command, buffer, error);
        }
        if (direction == DataDirection::Write) {
            std::lock_guard lock(kit_.Mutex());
            // The script sees the data even when writes are ignored. Only page_ answers later
            // reads, so ignoreDataWrites plays a drive that accepts a setting without keeping it.
            kit_.Script().lastWrittenData.assign(buffer.begin(), buffer.end());
            if (!kit_.Script().ignoreDataWrites) page_.assign(buffer.begin(), buffer.end());
        } else {
            // Clearing first leaves zeros behind a page shorter than the buffer; a longer page is
            // cut to fit.
            std::fill(buffer.begin(), buffer.end(), 0);
            std::copy_n(page_.begin(), std::min(page_.size(), buffer.size()), buffer.begin());
        }
        return kExceptionNone;
    }

    void SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) override {
        kit_.Record("SetCDTextItem(" + std::to_string(track) + "," + std::string(artist) + "," +
                    std::string(title) + ")");
    }

    // The burn methods differ only in the name they log and in how they form the entries; Write
    // does the work for all of them. Unnamed parameters neither reach the log nor change the
    // result.
    std::int32_t SessionAtOnce(std::span<const WriteEntry> session, bool, bool testWrite, bool leaveOpen,
                               std::int32_t, std::int32_t, KitError& error) override {
        return Write("SessionAtOnce", session, testWrite, leaveOpen, error);
    }

    std::int32_t SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t, std::int32_t,
                                       std::int32_t, std::int32_t, KitError& error) override {
        const WriteEntry entry{std::string(image), nullptr};
        return Write("SessionAtOnceRawRawPW", std::span(&entry, 1), testWrite, false, error);
    }

    std::int32_t DiscAtOnceFromFile(DiscAtOnceForm form, std::span<const WriteEntry> tracks, bool,
                                    bool testWrite, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    KitError& error) override {
        // Disc-at-once passes false for leaveOpen, so a real burn ends with a complete disc that
        // takes no further session.
        return Write(form == DiscAtOnceForm::RawPW ? "DiscAtOnceRawPWFromFile" : "DiscAtOncePQFromFile",
                     tracks, testWrite, false, error);
    }

    std::int32_t DiscAtOnceFromTree(DiscAtOnceForm form, KitTree& tree, bool, bool testWrite, std::int32_t,
                                    std::int32_t, std::int32_t, KitError& error) override {
        const WriteEntry entry{"", &tree};
        return Write(form == DiscAtOnceForm::RawPW ? "DiscAtOnceRawPWFromTree" : "DiscAtOncePQFromTree",
                     std::span(&entry, 1), testWrite, false, error);
    }

    std::int32_t TrackAtOnceFromFile(std::string_view file, bool, bool testWrite, bool leaveOpen,
                                     std::int32_t, std::int32_t, KitError& error) override {
        const WriteEntry entry{std::string(file), nullptr};
        return Write("TrackAtOnceFromFile", std::span(&entry, 1), testWrite, leaveOpen, error);
    }

    std::int32_t TrackAtOnceFromTree(KitTree& tree, bool, bool testWrite, bool leaveOpen, std::int32_t,
                                     std::int32_t, KitError& error) override {
        const WriteEntry entry{"", &tree};
        return Write("TrackAtOnceFromTree", std::span(&entry, 1), testWrite, leaveOpen, error);
    }

    std::int32_t CloseSession(KitError& error) override {
        // The padding setting is logged here as it stands at this call, since SetDvdPadding logs
        // nothing itself.
        kit_.Record(std::string("CloseSession(padding=") + (kit_.GetDvdPadding() ? "1" : "0") + ")");
        if (const auto fault = kit_.Fault("CloseSession", error)) return fault;
        std::lock_guard lock(kit_.Mutex());
        // Tracks that this drive writes from now on carry the next session number. The disc status
        // stays as the last burn left it.
        ++session_;
        return kExceptionNone;
    }

    std::int32_t VerifyFile(std::string_view file, std::uint32_t startAddress, std::uint32_t& lastBlock,
                            std::int32_t, KitError& error) override {
        kit_.Record("VerifyFile(" + std::string(file) + "," + std::to_string(startAddress) + ")");
        // Set before the fault is asked for, so a failing verify reports it as well. No data is
        // compared: 4096 bytes from address 100 simply give 102.
        lastBlock = startAddress + Blocks(FileSize(file));
        return kit_.Fault("VerifyFile", error);
    }

    std::int32_t VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock, std::int32_t,
                            KitError& error) override {
        kit_.Record("VerifyTree(" + std::to_string(startAddress) + ")");
        lastBlock = startAddress + Blocks(tree.SizeBytes());
        return kit_.Fault("VerifyTree", error);
    }

    std::int32_t GrabTrack(std::uint32_t track, std::string_view target, KitError& error) override {
        kit_.Record("GrabTrack(" + std::to_string(track) + ")");
        if (const auto fault = kit_.Fault("GrabTrack", error)) return fault;
        // The total comes first, then what is done. A callback that calls Cancel here is noticed
        // on the next line, before the target file is created.
        Callback(KitCallbackNumber::ReadProgress, 2, 1);
        if (cancelled_.exchange(false)) return error.Set(kExceptionCancelled, "Read cancelled");
        Callback(KitCallbackNumber::ReadProgress, 2, 2);
        std::ofstream out(std::filesystem::path(target), std::ios::binary);
        const auto& toc = kit_.Script().toc;
        if (track >= 1 && track <= toc.size() && toc[track - 1].audio) {
            // An audio track comes out as the real kit writes it: a CD-audio WAV file, of the
            // shortest track a CD holds (4 seconds of silence).
            const std::string samples(300 * 2352, '\0');
            const auto header = CdAudioWavHeader(static_cast<std::uint32_t>(samples.size()));
            out.write(reinterpret_cast<const char*>(header.data()), header.size());
            out << samples;
        } else {
            // The text tells which track was asked for, such as "track 2". Numbers outside the
            // table of contents get it as well.
            out << "track " << track;
        }
        return kExceptionNone;
    }

    std::int32_t GrabCD(std::string_view target, const std::array<std::int32_t, 6>& n,
                        KitError& error) override {
        // The log gets the whole call with its numbers, while faults are looked up by the bare
        // name "GrabCD". GrabDVD does the same with its own name.
        return GrabDisc("GrabCD(" + std::string(target) + "," + Join(n) + ")", "GrabCD", target, error);
    }

    std::int32_t GrabDVD(std::string_view target, const std::array<std::int32_t, 5>& n,
                         KitError& error) override {
        return GrabDisc("GrabDVD(" + std::string(target) + "," + Join(n) + ")", "GrabDVD", target, error);
    }

private:
    template <std::size_t N>
    static std::string Join(const std::array<std::int32_t, N>& numbers) {
        std::string text;
        for (std::size_t i = 0; i < N; ++i) {
            if (i) text += ',';
            text += std::to_string(numbers[i]);
        }
        return text;
    }

    std::int32_t GrabDisc(std::string call, const std::string& name, std::string_view target,
                          KitError& error) {
        kit_.Record(std::move(call));
        if (const auto fault = kit_.Fault(name, error)) return fault;
        std::vector<std::uint8_t> image;
        {
            std::lock_guard lock(kit_.Mutex());
            // Copied so that the callbacks and the file writing below run without the lock.
            image = kit_.Script().discImage;
        }
        const std::uint64_t blocks = Blocks(image.size());
        // Reports half of the blocks, rounded down: an image of 10240 bytes has 5 blocks and
        // reports 2. A cancel at this point leaves the target untouched.
        Callback(KitCallbackNumber::ReadProgress, blocks, blocks / 2);
        if (cancelled_.exchange(false)) return error.Set(kExceptionCancelled, "Read cancelled");
        std::ofstream out(std::filesystem::path(target), std::ios::binary);
        if (!out) return error.Set(kExceptionSystem, "Cannot write " + std::string(target), 13);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        Callback(KitCallbackNumber::ReadProgress, blocks, blocks);
        return kExceptionNone;
    }

    std::int32_t ReadBlocks(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                            KitError& error) {
        // Bytes 2 to 5 hold the address and bytes 7 and 8 the block count, highest byte first:
        // address bytes 0, 0, 1, 0 mean block 256.
        const std::uint64_t address = (std::uint64_t{command[2]} << 24) | (std::uint64_t{command[3]} << 16) |
                                      (std::uint64_t{command[4]} << 8) | command[5];
        const std::size_t count = (std::size_t{command[7]} << 8) | command[8];
        if (buffer.size() < count * 2048) return error.Set(kExceptionFailed, "Buffer too small");
        std::fill(buffer.begin(), buffer.end(), 0);
        std::lock_guard lock(kit_.Mutex());
        const auto& image = kit_.Script().discImage;
        // Kept in 64 bits because the byte offset outgrows 32 bits from block 2097152 on.
        const std::uint64_t from = address * 2048;
        // Blocks past the end of the image read as zeros and still succeed. With an image of 5000
        // bytes, reading block 2 copies 5000 - 4096 = 904 bytes and leaves the rest zero.
        if (from < image.size()) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count * 2048, image.size() - from));
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), n, buffer.begin());
        }
        return kExceptionNone;
    }

    // Called with the kit's lock held.
    std::int32_t TrackInformationReply(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                       KitError& error) {
        const auto& toc = kit_.Script().toc;
        const std::uint32_t track = (std::uint32_t{command[2]} << 24) | (std::uint32_t{command[3]} << 16) |
                                    (std::uint32_t{command[4]} << 8) | command[5];
        if (track < 1 || track > toc.size()) {
            const std::uint8_t sense[18]{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
            // first(10) needs a command of at least 10 bytes, which ExecuteGeneric checks before
            // it calls this method.
            return error.SetCommandFailure("Invalid track", command.first(10), sense);
        }
        const auto& t = toc[track - 1];
        std::fill(buffer.begin(), buffer.end(), 0);
        std::array<std::uint8_t, 36> reply{};
        // The length counts the bytes that follow this field: 36 in all less the first two.
        reply[1] = 34;
        reply[2] = static_cast<std::uint8_t>(track);
        reply[3] = t.session;
        reply[5] = t.audio ? 0x00 : 0x04;
        reply[6] = t.audio ? 0x0F : 0x01;
        // Start address and length go in with the highest byte first. Address 11400 is 0x2C88 and
        // becomes 0, 0, 0x2C, 0x88 in reply[8] to reply[11].
        for (int i = 0; i < 4; ++i) {
            reply[8 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(t.startAddress >> (24 - 8 * i));
            reply[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(t.blocks >> (24 - 8 * i));
        }
        // A caller with a short buffer gets just the start of the reply, without an error.
        std::copy_n(reply.begin(), std::min(reply.size(), buffer.size()), buffer.begin());
        return kExceptionNone;
    }

    // The two numbers are passed as pointers to this call's own parameters, so the callback must
    // not keep them. Its answer is ignored throughout FakeDrive; a burn or read is stopped by
    // Cancel alone.
    std::int32_t Callback(std::int32_t number, std::uint64_t first, std::uint64_t second) {
        if (!callback_) return 1;
        return callback_(number, context_, &first, &second);
    }

    std::int32_t Write(const std::string& name, std::span<const WriteEntry> entries, bool testWrite,
                       bool leaveOpen, KitError& error) {
        std::string call = name + "(";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) call += ",";
            // Only the file name is logged, without its folder: "/tmp/run/a.iso" appears as
            // "a.iso".
            call += entries[i].tree ? std::string("tree")
                                    : std::filesystem::path(entries[i].file).filename().string();
        }
        kit_.Record(call + ")");
        if (const auto fault = kit_.Fault(name, error)) return fault;
        int steps;
        {
            std::lock_guard lock(kit_.Mutex());
            // The lock is held just for this read, because the callbacks below may come back into
            // the kit or call Cancel.
            steps = kit_.Script().writeProgressSteps;
        }
        Callback(KitCallbackNumber::WriteStarted, 0, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            (void)i;
            // Every entry runs through all the steps again, so 2 entries with 3 steps give 6
            // progress calls. With 0 steps there are none, and a pending cancel stays for a later
            // operation.
            for (int step = 1; step <= steps; ++step) {
                Callback(KitCallbackNumber::WriteProgress, steps, step);
                // Looked at after each callback, so a Cancel from inside one stops the burn at
                // that step. WriteDone is not sent and the disc stays as it was.
                if (cancelled_.exchange(false)) return error.Set(kExceptionCancelled, "Write cancelled");
            }
        }
        Callback(KitCallbackNumber::WriteDone, 0, 0);
        // A test write sends the same callbacks as a real one but leaves the table of contents,
        // free space and disc status alone.
        if (testWrite) return kExceptionNone;
        std::lock_guard lock(kit_.Mutex());
        auto& s = kit_.Script();
        for (const auto& entry : entries) {
            const std::uint64_t bytes = entry.tree ? entry.tree->SizeBytes() : FileSize(entry.file);
            // An empty file still takes one block, so that no two tracks share a start address.
            const std::uint32_t blocks = std::max<std::uint32_t>(1, Blocks(bytes));
            // Each track starts where the one before ended: two files of 4096 bytes on a disc at
            // address 0 start at 0 and 2 and leave nextWritable at 4. All are entered as data
            // tracks.
            s.toc.push_back({false, session_, s.nextWritable, blocks});
            s.nextWritable += blocks;
            // The count is unsigned, so a burn larger than the free space stops at 0 instead of
            // wrapping round.
            s.freeBlocks = s.freeBlocks > blocks ? s.freeBlocks - blocks : 0;
        }
        s.discStatus = leaveOpen ? kDiscAppendable : kDiscComplete;
        return kExceptionNone;
    }

    FakeBurnKit& kit_;
    KitCallback callback_;
    void* context_;
    // Atomic so that Cancel can come from another thread while a burn or read runs; exchange reads
    // and clears it in one step.
    std::atomic<bool> cancelled_{false};
    bool bup_ = false;
    std::uint32_t read_ = kFastestSpeed;
    std::uint32_t write_ = kFastestSpeed;
    std::uint8_t session_ = 1;
    // The data of the last ExecuteGeneric write that was not ignored, and the answer to reads with
    // no reply of their own.
    std::vector<std::uint8_t> page_;
};

}  // namespace

FakeBurnKit::FakeBurnKit() = default;
FakeBurnKit::~FakeBurnKit() = default;

bool FakeBurnKit::Start() {
    started_ = true;
    return true;
}

void FakeBurnKit::Shutdown() {
    started_ = false;
}

std::int32_t FakeBurnKit::CreateDrive(std::string_view deviceName, std::uint32_t, KitCallback callback,
                                      void* context, std::unique_ptr<KitDrive>& drive, KitError& error) {
    {
        std::lock_guard lock(mutex_);
        lastDeviceName_ = std::string(deviceName);
    }
    Record("CreateDrive(" + std::string(deviceName) + ")");
    // The name and the call are already recorded here, so a failed attempt shows in the log;
    // `drive` is left as it was.
    if (const auto fault = Fault("CreateDrive", error)) return fault;
    drive = std::make_unique<FakeDrive>(*this, callback, context);
    return kExceptionNone;
}

std::int32_t FakeBurnKit::CreateTree(KitCallback callback, void* context, std::int32_t value1, std::int32_t,
                                     std::int32_t value2, std::int32_t, std::unique_ptr<KitTree>& tree,
                                     KitError& error) {
    Record("CreateTree");
    if (const auto fault = Fault("CreateTree", error)) return fault;
    std::uint64_t size;
    {
        std::lock_guard lock(mutex_);
        size = script_.treeSize;
    }
    // A nonzero value2 makes a Joliet tree, a nonzero value1 level 2 instead of 1. A script
    // treeSize other than 0 becomes the fixed size of the tree.
    tree = std::make_unique<FakeTree>(*this, callback, context, value2 != 0, value1 ? 2 : 1, size);
    return kExceptionNone;
}

std::int32_t FakeBurnKit::CreateDvdVideo(const DvdVideoSource& source, std::unique_ptr<KitTree>& tree,
                                         KitError& error) {
    Record("CreateDvdVideo(" + source.label + ")");
    if (const auto fault = Fault("CreateDvdVideo", error)) return fault;
    std::uint64_t size;
    {
        std::lock_guard lock(mutex_);
        size = script_.treeSize;
    }
    // The source's files are not added, so with a treeSize of 0 the image counts as 65536 bytes.
    // The tree has no callback, so nobody can rename a clashing entry.
    tree = std::make_unique<FakeTree>(*this, nullptr, nullptr, false, 2, size);
    return kExceptionNone;
}

void FakeBurnKit::SetSafeGrabbing(bool enabled) {
    safeGrabbing_ = enabled;
    Record(std::string("SetSafeGrabbing(") + (enabled ? "1" : "0") + ")");
}

void FakeBurnKit::SetDvdPadding(bool enabled) {
    dvdPadding_ = enabled;
}

// Hands back a copy made under the lock, which stays valid while other threads go on logging.
std::vector<std::string> FakeBurnKit::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeBurnKit::ClearCalls() {
    std::lock_guard lock(mutex_);
    // The raw commands go together with the log, so both cover the same stretch of calls.
    commands_.clear();
    calls_.clear();
}

bool FakeBurnKit::Called(std::string_view prefix) const {
    return CountCalls(prefix) > 0;
}

std::size_t FakeBurnKit::CountCalls(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
        // Compares the start of each logged call, so "TreeAdd" finds "TreeAdd(a.txt)" without its
        // arguments. Add the bracket where one name begins another: "SessionAtOnce" also counts
        // "SessionAtOnceRawRawPW(". An empty prefix counts every call.
        return std::string_view(c).substr(0, prefix.size()) == prefix;
    }));
}

std::string FakeBurnKit::LastDeviceName() const {
    std::lock_guard lock(mutex_);
    return lastDeviceName_;
}

std::vector<std::vector<std::uint8_t>> FakeBurnKit::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void FakeBurnKit::RecordCommand(std::span<const std::uint8_t> command) {
    std::lock_guard lock(mutex_);
    // The bytes are copied because the span is only a view of the caller's memory.
    commands_.emplace_back(command.begin(), command.end());
}

void FakeBurnKit::Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Looks the call up in the script by its exact name and fills `error` when a fault is set. The
// entry is not used up, so the call goes on failing until the script changes. Callers test the
// result as a condition, which relies on kExceptionNone being 0.
std::int32_t FakeBurnKit::Fault(const std::string& call, KitError& error) const {
    std::lock_guard lock(mutex_);
    const auto it = script_.faults.find(call);
    // An entry set to kExceptionNone counts as no fault, so a fault can be switched off without
    // erasing it.
    if (it == script_.faults.end() || it->second == kExceptionNone) return kExceptionNone;
    return error.Set(it->second, call + " failed (injected)", it->second == kExceptionSystem ? 28 : 0);
}

}  // namespace brisquel::burnkit
