#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/Cartridges.h"
#include "platform/settings/Key.h"
#include "platform/settings/LockBudget.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::driver {

// The per-printer settings key: what the driver knows about one physical printer between
// jobs (cartridges, ink counters, alignment, last status, paused jobs). It lives in the
// machine hive at "Software\Torvane\<OriginalFriendlyName>", where the name is the queue's
// driver data value written at install ("<driver name> <port name>"), or "OFN1" when the
// queue has none. Several processes use it at once; nothing is cached, every call reads or
// writes the key anew, and read-modify-writes of the counter record are one locked update.
//
// Every write that fails says so on standard error ("WARNING: ..." naming the key and the
// value) besides returning false.
//
// Values read back are not trusted: a value of the wrong type or size reads as missing, and
// counts are bounded by the bytes stored.
class PrinterSettings {
public:
    static constexpr std::string_view kKeyRoot = "Software\\Torvane";
    static constexpr std::string_view kDefaultKeyName = "OFN1";
    static constexpr std::string_view kOriginalFriendlyName = "OriginalFriendlyName";
    static constexpr std::size_t kMaxFriendlyNameChars = 259;
    // The keys below kKeyRoot that other programs read (the formatter, the imaging core, the
    // device library): root's alone. A printer's stored name never picks one of them.
    static constexpr std::string_view kProgramKeyNames[] = {"qovafcic", "qovasdic", "RondelineCtrl"};
    static constexpr std::size_t kMaxPausedJobs = 260;

    explicit PrinterSettings(std::string printerName);
    // Every write of the key charges its wait for the key's lock to `lockBudget`
    // (settings::LockBudget): the spooler's filter, whose account any other filter shares,
    // writes with a short one, so a lock held by that account costs a job no more.
    PrinterSettings(std::string printerName, std::shared_ptr<settings::LockBudget> lockBudget);

    const std::string& printerName() const { return printerName_; }

    // "Software\Torvane\<name>", or nullopt when the name cannot be built (a stored
    // friendly name longer than kMaxFriendlyNameChars, or one of kProgramKeyNames).
    std::optional<std::string> SettingsKeyName() const;
    std::optional<settings::Key> OpenSettingsKey() const;
    // False only when the key is known not to exist.
    static bool KeyExists(std::string_view keyName);

    // Cartridges (bin4 CartLeft, CartRight). Null destinations are skipped; false when a
    // wanted value is missing or malformed (the destination keeps its value).
    bool ReadCartridges(std::uint32_t* left, std::uint32_t* right) const;
    bool WriteCartridges(std::uint32_t left, std::uint32_t right) const;
    // The class of the stored cartridges (kClassInvalid when they cannot be read).
    std::uint32_t CurrentCartridgeClass() const;

    bool ReadAlignNeed(std::uint32_t* value) const;
    bool WriteAlignNeed(std::uint32_t value) const;

    // The 18 ink counters (dwords). Missing counters keep the caller's values.
    bool ReadInkCounters(InkCounters& counters) const;
    bool WriteInkCounters(const InkCounters& counters) const;
    // One locked read-modify-write of the record: `change` sees the stored counters (missing
    // ones as 0) and its result is written. Concurrent updates never lose a change.
    bool UpdateInkCounters(const std::function<void(InkCounters&)>& change) const;

    // Alignment values of the current class (bin4 "<prefix><index>"): `values` is resized to
    // the class's count (0 for the invalid class) and the stored ones overwrite it.
    bool ReadAlignValues(std::vector<std::uint32_t>& values, std::uint32_t* cartridgeClass = nullptr) const;
    // Writes the current class's values (as many as it has) and then AlignNeed = 0.
    bool WriteAlignValues(std::span<const std::uint32_t> values) const;
    bool WriteDefaultAlignValues() const;

    std::optional<std::uint32_t> ReadDword(std::string_view name) const;
    bool WriteDword(std::string_view name, std::uint32_t value) const;
    bool DeleteValue(std::string_view name) const;

    // PausedJobIds (n x 4 bytes, little-endian) bounded by PausedJobCount, the stored bytes
    // and kMaxPausedJobs.
    std::vector<std::uint32_t> ReadPausedJobIds() const;
    bool WritePausedJobIds(std::span<const std::uint32_t> ids) const;

    // Sets up the key of a new queue: stores the queue's OriginalFriendlyName, and unless a
    // key of that name exists already with its values file as its writers leave it
    // (settings::Key::HasSoundValues: a re-installed queue keeps its values), writes the
    // slot capabilities, the default cartridges, alignment values and full counters,
    // AlignNeed = 1, UseDefaultValues = 1, ProductIdentifier and InkLowWarningMask = 0. Run
    // by root it so mends a key whatever was put in place of its values (a link, a FIFO, a
    // file of another owner or mode): the writes set that aside.
    bool InstallDefaults(const spooler::PrinterInfo& info, std::string* error = nullptr) const;

    // "This is a new print cartridge": zeroes the counters of the type and the ink-low
    // warnings. `sendToPrinter`, when given (a bidi printer), gets the zeroed-counter packet
    // first; the counters are written only when it succeeds. Types without counters change
    // nothing and succeed.
    bool DeclareCartridgeNew(std::uint32_t cartridgeType,
                             const std::function<bool(const BidiPacket&)>& sendToPrinter = {}) const;

    // Holds the printer's other jobs around a maintenance print and remembers them, then
    // releases exactly those again.
    bool PauseOtherJobs(spooler::Spooler& spooler) const;
    bool ResumePausedJobs(spooler::Spooler& spooler) const;

private:
    std::optional<std::uint32_t> ReadBin4(const settings::Key& key, std::string_view name) const;
    // The writes of one value; a failure is reported on standard error as a "WARNING:" line
    // naming the key and the value (so the spooler's filter never loses a write unsaid).
    bool WriteBin4(settings::Key& key, std::string_view name, std::uint32_t value) const;
    bool WriteDword(settings::Key& key, std::string_view name, std::uint32_t value) const;

    std::string printerName_;
    std::shared_ptr<settings::LockBudget> lockBudget_;
};

// Removes every key below "Software\Torvane" whose name starts with the driver name and a
// blank (the keys of the driver's queues); keys that merely contain the name stay.
bool RemoveDriverSettings(std::string_view driverName, std::string* error = nullptr);

}  // namespace brisquel::driver
