/*
 * Holds the state of a two-slot cartridge choice and decides, from list selections and printer
 * replies, which slots stay chosen and which warning to show. The constructor turns capability
 * masks into the lists that Select indexes. Select and Validate may drop a selection when the
 * printer reports nothing usable in that slot. Commit reads both choices back through Chosen,
 * which cannot tell an unselected slot from type 0, so Validate has to give 0 first.
 */
#include "driver/plugins/common/CartridgeWizardModel.h"

namespace brisquel::driver {
namespace {

constexpr std::array<std::uint32_t, 9> kListOrder = {3, 5, 7, 1, 4, 6, 2, 0, 8};
// The third list entry is "No Cartridge" in this model's lists.
constexpr int kNoCartridgeEntry = 2;
constexpr std::uint32_t kNotReachable = 1008;
constexpr std::uint32_t kNoAnswer = 1010;

// Both 0 and the unknown code 10 count as no usable cartridge, so a slot with an unrecognised code
// is handled like an empty one.
bool ReportsCartridge(std::uint32_t type) {
    return type != 0 && type != kCartridgeUnknown;
}

}  // namespace

std::vector<std::uint32_t> CartridgeWizardModel::SlotTypes(std::uint32_t slotMask) {
    std::vector<std::uint32_t> types;
    for (std::uint32_t type : kListOrder) {
        // Bit n of the mask admits type n: mask 0x0B (types 0, 1 and 3) gives the list 3, 1, 0,
        // which puts type 0 at index 2.
        if (slotMask & (1u << type)) types.push_back(type);
    }
    return types;
}

CartridgeWizardModel::CartridgeWizardModel(CartridgeCaps caps, std::uint32_t storedLeft,
                                           std::uint32_t storedRight) {
    slots_[0].entries = SlotTypes(caps.left);
    slots_[1].entries = SlotTypes(caps.right);
    slots_[0].stored = storedLeft;
    slots_[1].stored = storedRight;
    slots_[0].fallback = kDefaultLeftCartridge;
    slots_[1].fallback = kDefaultRightCartridge;
}

void CartridgeWizardModel::ClearSlot(Slot& slot) {
    slot.selection = -1;
    slot.radiosEnabled = false;
}

int CartridgeWizardModel::Select(WizardSlot which, int index,
                                 const std::function<PrinterCartridgeReply()>& askPrinter) {
    Slot& slot = slots_[Index(which)];
    const Slot& other = Other(which);
    if (index < 0 || index >= static_cast<int>(slot.entries.size())) {
        ClearSlot(slot);
        // With this slot cleared, only a selection in the other slot can keep Continue enabled.
        continueEnabled_ = other.selection >= 0;
        return 0;
    }
    slot.selection = index;
    if (index == kNoCartridgeEntry) {
        // Until a printer reply has succeeded, this entry leaves the radios and Continue as they
        // were.
        if (slot.detected) {
            slot.radiosEnabled = false;
            if (other.selection >= 0) continueEnabled_ = true;
        }
        return 0;
    }
    // A missing callback is treated as a printer that gave no answer, so it takes the same warning
    // path below.
    const PrinterCartridgeReply reply = askPrinter ? askPrinter() : PrinterCartridgeReply{kNoAnswer};
    if (reply.result == 0) {
        // One reply covers both slots, so a success here marks the other slot as detected too.
        slots_[0].detected = slots_[1].detected = true;
        const std::uint32_t reported = which == WizardSlot::Left ? reply.left : reply.right;
        if (!ReportsCartridge(reported)) {
            ClearSlot(slot);
            if (other.selection < 0) continueEnabled_ = false;
            return kStringInsertCartridge;
        }
        slot.radiosEnabled = true;
        continueEnabled_ = true;
        return 0;
    }
    if (reply.result == kNotReachable || reply.result == kNoAnswer) {
        ClearSlot(slot);
        return kStringNoPrinterAnswer;
    }
    // For other failure codes the stored type stands in for the printer's report, with the slot's
    // default when nothing is stored.
    const std::uint32_t stored = slot.stored != 0 ? slot.stored : slot.fallback;
    slot.radiosEnabled = stored != 0;
    return 0;
}

std::uint32_t CartridgeWizardModel::Chosen(WizardSlot which) const {
    const Slot& slot = slots_[Index(which)];
    if (slot.selection < 0 || slot.selection >= static_cast<int>(slot.entries.size())) return 0;
    return slot.entries[static_cast<std::size_t>(slot.selection)];
}

int CartridgeWizardModel::Validate(const std::function<PrinterCartridgeReply()>& askPrinter) {
    // Selections are tested first because an unselected slot reads as type 0 and could pass as an
    // empty slot in a valid pair.
    if (slots_[0].selection < 0 || slots_[1].selection < 0 ||
        CartridgeClass(Chosen(WizardSlot::Left), Chosen(WizardSlot::Right)) == kClassInvalid) {
        return kStringInvalidCombination;
    }
    if (!askPrinter) return 0;
    const PrinterCartridgeReply reply = askPrinter();
    // A failed query does not block the wizard; the choice then rests on the combination check
    // alone.
    if (reply.result != 0) return 0;
    const bool leftThere = ReportsCartridge(reply.left);
    const bool rightThere = ReportsCartridge(reply.right);
    if (!leftThere && !rightThere) {
        ClearSlot(slots_[0]);
        ClearSlot(slots_[1]);
        continueEnabled_ = false;
        return kStringInsertCartridge;
    }
    int warning = 0;
    // A slot chosen as type 0 may be empty; only a chosen cartridge that the printer does not
    // report is cleared.
    if (!leftThere && Chosen(WizardSlot::Left) != 0) {
        ClearSlot(slots_[0]);
        warning = kStringInvalidCombination;
    }
    if (!rightThere && Chosen(WizardSlot::Right) != 0) {
        ClearSlot(slots_[1]);
        warning = kStringInvalidCombination;
    }
    return warning;
}

bool CartridgeWizardModel::Commit(const PrinterSettings& settings,
                                  const std::function<bool(std::uint32_t, std::uint32_t)>& sendCartridges,
                                  const std::function<bool(const BidiPacket&)>& sendToPrinter) const {
    const std::uint32_t left = Chosen(WizardSlot::Left);
    const std::uint32_t right = Chosen(WizardSlot::Right);
    bool ok = settings.WriteCartridges(left, right);
    // The call stands before "&& ok" so that it runs even when an earlier step failed; swapping
    // the operands would skip the remaining steps.
    ok = settings.WriteAlignNeed(1) && ok;
    if (sendCartridges) ok = sendCartridges(left, right) && ok;
    if (slots_[0].isNew) ok = settings.DeclareCartridgeNew(left, sendToPrinter) && ok;
    if (slots_[1].isNew) ok = settings.DeclareCartridgeNew(right, sendToPrinter) && ok;
    return ok;
}

}  // namespace brisquel::driver
