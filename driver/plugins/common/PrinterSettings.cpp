/*
 * Keeps a printer's cartridges, alignment values, ink counters and paused jobs as values of one
 * settings key. The key is found through the friendly name in the queue's driver data, so
 * InstallDefaults has to store that name before it opens the key and fills in the defaults. The
 * other methods open the key afresh on each call and hold no values in memory. Alignment values
 * are filed by cartridge class, which is worked out from the two stored cartridges. PauseOtherJobs
 * and ResumePausedJobs work as a pair through the stored list of job ids.
 */
#include "driver/plugins/common/PrinterSettings.h"

#include <algorithm>
#include <cstdio>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {
namespace {

constexpr std::string_view kCartLeft = "CartLeft";
constexpr std::string_view kCartRight = "CartRight";
constexpr std::string_view kAlignNeed = "AlignNeed";
constexpr std::string_view kPausedJobIds = "PausedJobIds";
constexpr std::string_view kPausedJobCount = "PausedJobCount";
constexpr std::string_view kInkLowWarningMask = "InkLowWarningMask";

// Fixes the stored byte order whatever the host's is: 0x01020304 is kept as 04 03 02 01.
// FromLittleEndian is the inverse and needs four readable bytes.
std::vector<std::uint8_t> LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t FromLittleEndian(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Counts the bytes that do not continue a character (continuation bytes are 10xxxxxx), so C3 A9,
// one accented letter, counts as 1. The name limit is thus in characters, not bytes.
std::size_t Utf8Chars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Every failed write is said on standard error, naming the key and the value: the spooler
// shows the filter's line in the job's log as a warning, the other programs' logs keep it.
bool Stored(bool ok, const settings::Key& key, std::string_view name, const std::string& error) {
    if (!ok) {
        std::fprintf(stderr, "WARNING: The printer setting \"%.*s\" of the key %s could not be stored: %s\n",
                     static_cast<int>(name.size()), name.data(), key.path().c_str(), error.c_str());
    }
    return ok;
}

// Returns false in every case, so that a write method can report the missing key and fail in one
// statement.
bool Unnamed(std::string_view name) {
    std::fprintf(stderr,
                 "WARNING: The printer setting \"%.*s\" could not be stored: the printer's name cannot name "
                 "a settings key (too long, or a program's key)\n",
                 static_cast<int>(name.size()), name.data());
    return false;
}

}  // namespace

PrinterSettings::PrinterSettings(std::string printerName) : printerName_(std::move(printerName)) {}

PrinterSettings::PrinterSettings(std::string printerName, std::shared_ptr<settings::LockBudget> lockBudget)
    : printerName_(std::move(printerName)), lockBudget_(std::move(lockBudget)) {}

std::optional<std::string> PrinterSettings::SettingsKeyName() const {
    std::string name(kDefaultKeyName);
    // A queue with no stored name uses the default key, shared with any other such queue. A name
    // that is too long gives no key at all instead of falling back, so its values do not end up
    // among the shared ones.
    if (auto stored = GetPrinterDriverData(printerName_, kOriginalFriendlyName); stored && !stored->empty()) {
        if (Utf8Chars(*stored) > kMaxFriendlyNameChars) return std::nullopt;
        name = *stored;
    }
    // The stored name is the spooler's filter user's to write; it must not steer the writes of
    // the other processes that use this key (the monitor runs as root) into a program's key.
    std::string component = EncodeNameComponent(name);
    for (std::string_view programKey : kProgramKeyNames) {
        if (component == programKey) return std::nullopt;
    }
    return std::string(kKeyRoot) + "\\" + component;
}

std::optional<settings::Key> PrinterSettings::OpenSettingsKey() const {
    auto name = SettingsKeyName();
    if (!name) return std::nullopt;
    settings::Key key(settings::Hive::Machine, *name);
    if (!key.Valid()) return std::nullopt;
    // The budget goes to each key opened here, so that several writes made through this object
    // draw on the same one.
    key.UseLockBudget(lockBudget_);
    return key;
}

bool PrinterSettings::KeyExists(std::string_view keyName) {
    return settings::Key(settings::Hive::Machine, keyName).Exists();
}

std::optional<std::uint32_t> PrinterSettings::ReadBin4(const settings::Key& key,
                                                       std::string_view name) const {
    auto bytes = key.GetBinary(name);
    // A value of any other size counts as missing, which also keeps FromLittleEndian within the
    // bytes.
    if (!bytes || bytes->size() != 4) return std::nullopt;
    return FromLittleEndian(bytes->data());
}

bool PrinterSettings::WriteBin4(settings::Key& key, std::string_view name, std::uint32_t value) const {
    std::string error;
    return Stored(key.SetBinary(name, LittleEndian(value), &error), key, name, error);
}

bool PrinterSettings::WriteDword(settings::Key& key, std::string_view name, std::uint32_t value) const {
    std::string error;
    return Stored(key.SetDword(name, value, &error), key, name, error);
}

// A null pointer leaves that slot out of the question. When one value is missing the result is
// false, yet the other is still delivered; the missing one's output keeps what the caller put
// there.
bool PrinterSettings::ReadCartridges(std::uint32_t* left, std::uint32_t* right) const {
    auto key = OpenSettingsKey();
    if (!key) return false;
    bool ok = true;
    for (auto [name, out] : {std::pair{kCartLeft, left}, std::pair{kCartRight, right}}) {
        if (out == nullptr) continue;
        auto value = ReadBin4(*key, name);
        if (value) {
            *out = *value;
        } else {
            ok = false;
        }
    }
    return ok;
}

bool PrinterSettings::WriteCartridges(std::uint32_t left, std::uint32_t right) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed(kCartLeft);
    // Two separate statements, so the right cartridge is written even when the left one fails.
    const bool l = WriteBin4(*key, kCartLeft, left);
    const bool r = WriteBin4(*key, kCartRight, right);
    return l && r;
}

std::uint32_t PrinterSettings::CurrentCartridgeClass() const {
    std::uint32_t left = 0, right = 0;
    // Both cartridges must be readable: a class worked out from the 0 standing in for a missing
    // one would select the wrong alignment values.
    if (!ReadCartridges(&left, &right)) return kClassInvalid;
    return CartridgeClass(left, right);
}

bool PrinterSettings::ReadAlignNeed(std::uint32_t* value) const {
    auto key = OpenSettingsKey();
    if (!key) return false;
    auto stored = ReadBin4(*key, kAlignNeed);
    if (!stored) return false;
    *value = *stored;
    return true;
}

bool PrinterSettings::WriteAlignNeed(std::uint32_t value) const {
    auto key = OpenSettingsKey();
    return key ? WriteBin4(*key, kAlignNeed, value) : Unnamed(kAlignNeed);
}

bool PrinterSettings::ReadInkCounters(InkCounters& counters) const {
    auto key = OpenSettingsKey();
    if (!key) return false;
    const settings::Values values = key->GetAll();
    for (std::size_t i = 0; i < kInkCounterCount; ++i) {
        auto it = values.find(std::string(kInkCounterNames[i]));
        // A counter that is absent or of another type keeps the caller's value, and the result is
        // still true; a caller that needs a known start must set the array first.
        if (it != values.end() && std::holds_alternative<std::uint32_t>(it->second)) {
            counters[i] = std::get<std::uint32_t>(it->second);
        }
    }
    return true;
}

bool PrinterSettings::WriteInkCounters(const InkCounters& counters) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed(kInkCounterNames[0]);
    bool ok = true;
    for (std::size_t i = 0; i < kInkCounterCount; ++i)
        ok = WriteDword(*key, kInkCounterNames[i], counters[i]) && ok;
    return ok;
}

// Reads, changes and writes inside one Key::Update call. ReadInkCounters followed by
// WriteInkCounters would leave a gap in which another process's count could be lost. A counter
// that is absent or of another type reaches `change` as 0, and all counters are written back,
// whether changed or not.
bool PrinterSettings::UpdateInkCounters(const std::function<void(InkCounters&)>& change) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed("ink counters");
    std::string error;
    const bool ok = key->Update(
        [&change](settings::Values& values) {
            InkCounters counters{};
            for (std::size_t i = 0; i < kInkCounterCount; ++i) {
                auto it = values.find(std::string(kInkCounterNames[i]));
                if (it != values.end() && std::holds_alternative<std::uint32_t>(it->second)) {
                    counters[i] = std::get<std::uint32_t>(it->second);
                }
            }
            change(counters);
            for (std::size_t i = 0; i < kInkCounterCount; ++i)
                values[std::string(kInkCounterNames[i])] = counters[i];
        },
        &error);
    return Stored(ok, *key, "ink counters", error);
}

bool PrinterSettings::ReadAlignValues(std::vector<std::uint32_t>& values,
                                      std::uint32_t* cartridgeClass) const {
    auto key = OpenSettingsKey();
    if (!key) return false;
    const std::uint32_t cls = CurrentCartridgeClass();
    if (cartridgeClass != nullptr) *cartridgeClass = cls;
    const std::uint32_t count = AlignValueCount(cls);
    // Only added elements become 0; those the caller passed stay unless a stored value replaces
    // them below. For a class of 5 values and a vector of 3, the last two start at 0 and the first
    // three at the caller's numbers.
    values.resize(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (auto stored = ReadBin4(*key, AlignValueName(cls, i))) values[i] = *stored;
    }
    return true;
}

bool PrinterSettings::WriteAlignValues(std::span<const std::uint32_t> values) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed("alignment values");
    const std::uint32_t cls = CurrentCartridgeClass();
    // Values beyond the class's count are dropped; a shorter span writes just the first ones and
    // leaves the rest as stored.
    const std::uint32_t count =
        std::min<std::uint32_t>(AlignValueCount(cls), static_cast<std::uint32_t>(values.size()));
    bool ok = true;
    for (std::uint32_t i = 0; i < count; ++i) ok = WriteBin4(*key, AlignValueName(cls, i), values[i]) && ok;
    return WriteBin4(*key, kAlignNeed, 0) && ok;
}

bool PrinterSettings::WriteDefaultAlignValues() const {
    auto key = OpenSettingsKey();
    if (!key) return false;
    bool ok = true;
    // Values are stored for each of the classes 0 to 4, not just the current one, so that a later
    // change of cartridges finds defaults under its own class. An index without a default is
    // passed over.
    for (std::uint32_t cls = 0; cls < 5; ++cls) {
        for (std::uint32_t i = 0; i < AlignValueCount(cls); ++i) {
            std::uint32_t value = 0;
            if (DefaultAlignValue(cls, i, &value)) ok = WriteBin4(*key, AlignValueName(cls, i), value) && ok;
        }
    }
    return ok;
}

std::optional<std::uint32_t> PrinterSettings::ReadDword(std::string_view name) const {
    auto key = OpenSettingsKey();
    if (!key) return std::nullopt;
    return key->GetDword(name);
}

bool PrinterSettings::WriteDword(std::string_view name, std::uint32_t value) const {
    auto key = OpenSettingsKey();
    return key ? WriteDword(*key, name, value) : Unnamed(name);
}

bool PrinterSettings::DeleteValue(std::string_view name) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed(name);
    std::string error;
    return Stored(key->DeleteValue(name, &error), *key, name, error);
}

std::vector<std::uint32_t> PrinterSettings::ReadPausedJobIds() const {
    std::vector<std::uint32_t> ids;
    auto key = OpenSettingsKey();
    if (!key) return ids;
    const auto count = key->GetDword(kPausedJobCount);
    const auto bytes = key->GetBinary(kPausedJobIds);
    if (!count || !bytes) return ids;
    // The smallest of the three bounds wins, so a count that does not match the bytes cannot lead
    // past their end: a count of 3 with 10 bytes gives at most 10 / 4 = 2 ids.
    const std::size_t n = std::min<std::size_t>({*count, bytes->size() / 4, kMaxPausedJobs});
    for (std::size_t i = 0; i < n; ++i) ids.push_back(FromLittleEndian(bytes->data() + 4 * i));
    return ids;
}

bool PrinterSettings::WritePausedJobIds(std::span<const std::uint32_t> ids) const {
    auto key = OpenSettingsKey();
    if (!key) return Unnamed(kPausedJobIds);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t id : ids) {
        const auto le = LittleEndian(id);
        bytes.insert(bytes.end(), le.begin(), le.end());
    }
    std::string error;
    const bool stored = Stored(key->SetBinary(kPausedJobIds, bytes, &error), *key, kPausedJobIds, error);
    return WriteDword(*key, kPausedJobCount, static_cast<std::uint32_t>(ids.size())) && stored;
}

// Stores the friendly name, then fills a key that has no sound values yet. The model and the port
// make up the name, so two queues of the same model on the same port share one key, and the second
// finds it already filled.
bool PrinterSettings::InstallDefaults(const spooler::PrinterInfo& info, std::string* error) const {
    const std::string friendlyName = info.makeAndModel + " " + PortName(info);
    // Must come before SettingsKeyName, which reads this name back; without it the defaults would
    // go to the key of an earlier name or to the default key.
    if (!SetPrinterDriverData(printerName_, kOriginalFriendlyName, friendlyName, error, lockBudget_))
        return false;
    auto name = SettingsKeyName();
    if (!name) {
        if (error != nullptr) *error = "the printer's friendly name is too long for a settings key";
        return false;
    }
    auto key = OpenSettingsKey();
    if (!key) return false;
    if (key->HasSoundValues()) return true;

    InkCounters counters{};
    for (std::uint32_t type = 1; type <= 8; ++type) {
        // Counters start at the capacity of their cartridge type, not at 0 as after
        // DeclareCartridgeNew. If two types use the same index, the higher type's capacity stands.
        for (std::size_t index : InkCounterIndexes(type)) counters[index] = CartridgeCapacity(type);
    }
    // The chain stops at the first failed write, so AlignNeed is set to 1 only after the
    // cartridges, alignment values and counters are stored.
    bool ok = WriteDword(*key, "CartLeftCaps", kLeftSlotCaps) &&
              WriteDword(*key, "CartRightCaps", kRightSlotCaps) &&
              WriteCartridges(kDefaultLeftCartridge, kDefaultRightCartridge) && WriteDefaultAlignValues() &&
              WriteInkCounters(counters) && WriteBin4(*key, kAlignNeed, 1);
    if (ok) {
        // These two are advisory: the next printer sync writes them again.
        WriteDword(*key, "UseDefaultValues", 1);
        WriteDword(*key, "ProductIdentifier", GetDeviceID());
        ok = WriteDword(*key, kInkLowWarningMask, 0);
    }
    // Set up only when the key's values are in place as they were written.
    ok = ok && key->HasSoundValues();
    if (!ok && error != nullptr) *error = "cannot write the printer's settings in " + key->path();
    return ok;
}

// A type without counters succeeds at once, with nothing written or sent. Otherwise the printer is
// told before the stored counters are cleared, so a failed send leaves them as they were. An empty
// `sendToPrinter` skips the sending.
bool PrinterSettings::DeclareCartridgeNew(std::uint32_t cartridgeType,
                                          const std::function<bool(const BidiPacket&)>& sendToPrinter) const {
    const auto indexes = InkCounterIndexes(cartridgeType);
    if (indexes.empty()) return true;
    if (!WriteDword(kInkLowWarningMask, 0)) return false;
    if (sendToPrinter && !sendToPrinter(ZeroInkCountersPacket(cartridgeType))) return false;
    return UpdateInkCounters([indexes](InkCounters& counters) {
        for (std::size_t index : indexes) counters[index] = 0;
    });
}

bool PrinterSettings::PauseOtherJobs(spooler::Spooler& spooler) const {
    auto jobs = spooler.ListJobs(printerName_);
    if (!jobs) return false;
    std::vector<std::uint32_t> paused;
    for (const spooler::JobInfo& job : *jobs) {
        // The limit is the one ReadPausedJobIds applies, so no job is held whose id would be cut
        // off on reading.
        if (job.id <= 0 || paused.size() >= kMaxPausedJobs) break;
        // Jobs already held are not listed, so that ResumePausedJobs does not release a job that
        // somebody else held.
        if (job.deleting || job.state == spooler::JobState::Held) continue;
        // A refused hold ends the loop, but the ids gathered so far are still stored below, so
        // those jobs can be released later.
        if (!spooler.HoldJob(job.id)) break;
        paused.push_back(static_cast<std::uint32_t>(job.id));
    }
    return WritePausedJobIds(paused);
}

bool PrinterSettings::ResumePausedJobs(spooler::Spooler& spooler) const {
    const std::vector<std::uint32_t> paused = ReadPausedJobIds();
    bool ok = true;
    if (!paused.empty()) {
        auto jobs = spooler.ListJobs(printerName_);
        ok = jobs.has_value();
        for (const spooler::JobInfo& job : jobs.value_or(std::vector<spooler::JobInfo>{})) {
            if (job.id <= 0) break;
            if (job.deleting) continue;
            // Releases only jobs on the stored list that the queue still has; ids of jobs that are
            // gone find no match and are ignored.
            if (std::find(paused.begin(), paused.end(), static_cast<std::uint32_t>(job.id)) == paused.end())
                continue;
            if (!spooler.ReleaseJob(job.id)) {
                ok = false;
                break;
            }
        }
    }
    // Removing the ids is enough: ReadPausedJobIds needs both values, so the count left behind
    // means nothing by itself.
    return DeleteValue(kPausedJobIds) && ok;
}

bool RemoveDriverSettings(std::string_view driverName, std::string* error) {
    settings::Key root(settings::Hive::Machine, PrinterSettings::kKeyRoot);
    // Matches the way InstallDefaults builds names: model, space, port, then encoded. The space
    // ends the model, so "X1" does not match a key named "X10 ...", and a driver "A/B" is looked
    // for as "A%2FB ".
    const std::string prefix = EncodeNameComponent(driverName) + " ";
    bool ok = true;
    for (const std::string& name : root.SubKeyNames()) {
        if (!name.starts_with(prefix)) continue;
        settings::Key key(settings::Hive::Machine, std::string(PrinterSettings::kKeyRoot) + "\\" + name);
        // Remove stands before `ok`, so a key that cannot be removed does not keep the following
        // ones from being tried.
        ok = key.Remove(error) && ok;
    }
    return ok;
}

}  // namespace brisquel::driver
