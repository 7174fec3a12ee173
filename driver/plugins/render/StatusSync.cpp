/*
 * Synchronises one printer with its settings key over the bidi channel. A sync reads all the
 * printer's items, stops early if the device is not this driver's model, and sends the stored
 * state when the printer asks or the key is flagged for it. After a successful send it reads the
 * items again, and then copies the latest reply into the key. The item tables and counter helpers
 * at the top serve both directions, so a stored value and its printer item are paired in one
 * place.
 */
#include "driver/plugins/render/StatusSync.h"

#include <optional>
#include <string>
#include <vector>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {
namespace {

constexpr std::string_view kUseDefaultValues = "UseDefaultValues";

// Pairs a printer item with a position in the alignment record. StoredState uses the pair to send
// a value, SyncBidiStatus to put a reported one back.
struct AlignKey {
    std::uint16_t key;
    std::uint32_t index;  // the value's index in the class's record
};

// The printer's item of each stored alignment value of a class.
std::vector<AlignKey> AlignKeys(std::uint32_t cartridgeClass) {
    switch (cartridgeClass) {
        case 0:
            return {{0x0304, 0}};
        case 1:
            return {{0x0305, 0}};
        case 2: {
            // Class 2 holds four values, and its indexes 2 and 3 use the same items that classes 0
            // and 1 use for their single value. The fifth exists only on models with the extra
            // alignment feature.
            std::vector<AlignKey> keys = {{0x0300, 0}, {0x0301, 1}, {0x0304, 2}, {0x0305, 3}};
            if (IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_EXTRA_ALIGN_VALUE)) != 0)
                keys.push_back({0x0382, 4});
            return keys;
        }
        case 3:
            return {{0x0320, 0}, {0x0321, 1}, {0x0322, 2}, {0x0323, 3}};
        case 4:
            return {{0x0324, 0}, {0x0325, 1}, {0x0326, 2}};
        default:
            return {};
    }
}

// The black and colour types do not overlap, so TypeOf can pick each out of a cartridge pair
// whichever side it sits on. Types 2 and 8 belong to neither and are passed to AddCounters
// directly.
bool IsBlackType(std::uint32_t t) {
    return t == 1 || t == 4 || t == 6;
}
bool IsColourType(std::uint32_t t) {
    return t == 3 || t == 5 || t == 7;
}
// The left cartridge wins when both match; 0 means that neither does.
std::uint32_t TypeOf(std::uint32_t left, std::uint32_t right, bool (*is)(std::uint32_t)) {
    return is(left) ? left : is(right) ? right : 0;
}

// A counter slot of the key and the printer's item that holds the same counter.
struct CounterItem {
    std::size_t index;
    std::uint16_t key;
};

// Relies on the printer numbering a cartridge's counters consecutively, in the order of
// InkCounterIndexes: the third index goes with firstKey + 2.
void AddCounters(std::vector<CounterItem>& out, std::uint32_t cartridgeType, std::uint16_t firstKey) {
    const auto indexes = InkCounterIndexes(cartridgeType);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        out.push_back({indexes[i], static_cast<std::uint16_t>(firstKey + i)});
}

// Reads a four-byte little-endian value: 2C 01 00 00 gives 300. A value of any other size counts
// as missing, so it is not sent.
std::optional<std::uint32_t> StoredBin4(const settings::Key& key, const std::string& name) {
    auto bytes = key.GetBinary(name);
    if (!bytes || bytes->size() != 4) return std::nullopt;
    const auto& b = *bytes;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The stored state as the printer takes it, one item per set transaction: the class's
// alignment values, the counters of the installed cartridges, the cartridge codes, and the
// cleared sync request when the printer asked. Values the key does not hold are not sent.
std::vector<BidiItem> StoredState(const PrinterSettings& settings, std::uint32_t left, std::uint32_t right,
                                  bool clearSyncRequest) {
    std::vector<BidiItem> state;
    auto key = settings.OpenSettingsKey();
    const std::uint32_t cls = CartridgeClass(left, right);
    if (key) {
        // The alternate set's values are only ever read back from the printer.
        for (const AlignKey& k : cls == 4 ? std::vector<AlignKey>{} : AlignKeys(cls)) {
            // The item is one byte wide, so only the low byte goes out: a stored 0x012C is sent as
            // 0x2C.
            if (auto value = StoredBin4(*key, AlignValueName(cls, k.index)))
                state.push_back(BidiItem::Number(k.key, 1, *value & 0xFF));
        }
        std::vector<CounterItem> counters;
        // Black sends a single counter, the first index of its type, while the colour and photo
        // cartridges send one for each index. Class 4 matches none of these conditions and sends
        // no counters.
        if (cls == 0 || cls == 2) {
            const auto indexes = InkCounterIndexes(TypeOf(left, right, IsBlackType));
            if (!indexes.empty()) counters.push_back({indexes[0], items::kInkBlack});
        }
        if (cls == 1 || cls == 2 || cls == 3)
            AddCounters(counters, TypeOf(left, right, IsColourType), items::kInkColour);
        if (cls == 3) AddCounters(counters, 2, items::kInkPhoto);
        for (const CounterItem& c : counters) {
            if (auto value = key->GetDword(kInkCounterNames[c.index]))
                state.push_back(BidiItem::Number(c.key, 4, *value));
        }
    }
    // The cartridge codes do not come from the key, so they are sent even when it cannot be
    // opened.
    state.push_back(BidiItem::Number(items::kDeclaredLeft, 1, CartridgeCode(left)));
    state.push_back(BidiItem::Number(items::kDeclaredRight, 1, CartridgeCode(right)));
    // Must stay last: SendAll stops at the first unanswered item, so the printer's request is
    // cleared only after everything before it was answered.
    if (clearSyncRequest) state.push_back(BidiItem::Number(items::kSyncRequest, 1, 0));
    return state;
}

// Stops at the first item without an answer. A new try starts again from the first item, which is
// harmless because each item sets an absolute value.
bool SendAll(PrinterChannel& channel, const std::vector<BidiItem>& state) {
    for (const BidiItem& item : state) {
        const BidiItem one[] = {item};
        if (!channel.Transact(SetItemsPacket(one)).answered) return false;
    }
    return true;
}

}  // namespace

SyncResult SyncBidiStatus(PrinterChannel& channel, const PrinterSettings& settings) {
    SyncResult result;
    const bool useDefaults = settings.ReadDword(kUseDefaultValues).value_or(0) != 0;
    PrinterChannel::Reply reply = channel.Transact(GetAllItemsPacket());
    result.pipeResult = reply.pipeResult;
    if (!reply.answered) return result;
    // Captures the reply by reference, so after the second read below the same lambda returns the
    // new values.
    auto item = [&reply](std::uint16_t key) { return reply.packet.ItemValue(key); };

    const std::uint32_t identifier = item(items::kDeviceIdentifier).value_or(0);
    settings.WriteDword("ProductIdentifier", identifier);
    settings.WriteDword("PrinterStatus", item(items::kPrinterState).value_or(0));
    // Another model's items must not reach the alignment and counters, so the sync ends here with
    // ok false. The identifier and state are already in the key by then; a missing identifier is
    // written as 0.
    if (identifier != GetDeviceID()) return result;

    std::uint32_t left = 0, right = 0;
    // Normally the cartridges the printer detected choose what is sent. When the key holds values
    // meant for the printer, the key's own cartridges choose, and without them there is nothing to
    // sync.
    if (!useDefaults) {
        left = CartridgeTypeFromCode(static_cast<std::uint8_t>(item(items::kDetectedFirst).value_or(0)));
        right = CartridgeTypeFromCode(static_cast<std::uint8_t>(item(items::kDetectedSecond).value_or(0)));
    } else if (!settings.ReadCartridges(&left, &right)) {
        return result;
    }

    // A printer that does not report this item is treated as asking.
    const bool printerAsks = item(items::kSyncRequest).value_or(1) != 0;
    if (printerAsks || useDefaults) {
        const std::vector<BidiItem> state = StoredState(settings, left, right, printerAsks);
        bool sent = false;
        for (int attempt = 0; attempt < kStoredStateTries && !sent; ++attempt) sent = SendAll(channel, state);
        // The stored values stay meant for the printer until it has them all.
        if (sent) settings.WriteDword(kUseDefaultValues, 0);
        // Written before the second read, so the need for alignment stands even if that read
        // fails. It is also read back below as neededBefore, which keeps it set at the end.
        if (printerAsks) settings.WriteAlignNeed(1);
        if (sent) {
            // The first reply predates the values just sent; copying it back would overwrite the
            // key with the printer's old ones.
            reply = channel.Transact(GetAllItemsPacket());
            result.pipeResult = reply.pipeResult;
            if (!reply.answered) return result;
        }
    }

    settings.WriteDword("PrinterAlertStatus", item(items::kAlertStatus).value_or(0));

    // The printer's values for the stored cartridges, over what the key holds.
    std::uint32_t storedLeft = 0, storedRight = 0;
    settings.ReadCartridges(&storedLeft, &storedRight);
    std::vector<std::uint32_t> align;
    std::uint32_t cls = kClassInvalid;
    settings.ReadAlignValues(align, &cls);
    for (const AlignKey& k : AlignKeys(cls)) {
        // The record read from the key may be shorter than the class's item list; the extra items
        // are skipped.
        if (k.index >= align.size()) continue;
        if (auto value = item(k.key)) align[k.index] = *value;
    }
    std::vector<CounterItem> counters;
    // No class check is needed here, unlike when sending: counters the printer does not report are
    // skipped in the update below.
    const auto black = InkCounterIndexes(TypeOf(storedLeft, storedRight, IsBlackType));
    if (!black.empty()) counters.push_back({black[0], items::kInkBlack});
    AddCounters(counters, TypeOf(storedLeft, storedRight, IsColourType), items::kInkColour);
    AddCounters(counters, 2, items::kInkPhoto);
    AddCounters(counters, 8, items::kInkAlt);

    if (auto first = item(items::kDetectedFirst)) settings.WriteDword("CartPhyFirst", *first);
    if (auto second = item(items::kDetectedSecond)) settings.WriteDword("CartPhySecond", *second);

    std::uint32_t alignNeed = 0;
    const bool neededBefore = settings.ReadAlignNeed(&alignNeed) && alignNeed != 0;
    settings.WriteAlignValues(align);
    // Changes only the reported slots within one update of the stored counters, so the others keep
    // their values.
    settings.UpdateInkCounters([&](InkCounters& stored) {
        for (const CounterItem& c : counters) {
            if (auto value = item(c.key)) stored[c.index] = *value;
        }
    });

    const bool newCartridge =
        item(items::kNewLeft).value_or(0) != 0 || item(items::kNewRight).value_or(0) != 0;
    // The need is only ever raised or kept here, never dropped: with 0 before and a new left
    // cartridge it becomes 1, and an earlier 1 stays 1. This write alone decides ok; the earlier
    // returns leave it false.
    result.ok = settings.WriteAlignNeed(neededBefore || newCartridge ? 1 : 0);

    // An unreported value is stored as 0xFFFF, replacing what the key held, whereas the tray and
    // device id below keep their old values.
    settings.WriteDword("MediaSensed", item(items::kMediaSensed).value_or(0xFFFF));
    if (auto tray = item(items::kInputTray)) settings.WriteDword("InputTray", *tray);
    if (auto id = item(items::kDeviceId)) settings.WriteDword("PrinterDeviceID", *id);
    return result;
}

}  // namespace brisquel::driver
