#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"

// The logic of the cartridge wizard ("Install/Change Print Cartridge" and "Print Cartridge
// Identification"): which types each slot's list offers, whether each cartridge is new, what
// the printer reports in its slots, and what "Continue >" stores. Qt-free, so that the device
// library runs the same steps without windows.
namespace brisquel::driver {

enum class WizardSlot : std::size_t { Left = 0, Right = 1 };

// What the printer reports in its slots (items 0x0101 and 0x0201) as CartridgeTypes, or the
// pipe's failure code (0 for success).
struct PrinterCartridgeReply {
    std::uint32_t result = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// What the view shows after a step; 0 for nothing.
inline constexpr int kStringInsertCartridge = 77;     // "Insert cartridge into carrier slot."
inline constexpr int kStringInvalidCombination = 40;  // "Invalid Cartridge Combination"
inline constexpr int kStringNoPrinterAnswer = 87;

class CartridgeWizardModel {
public:
    // The types a slot accepts, in the order the lists keep (the device library relies on it).
    static std::vector<std::uint32_t> SlotTypes(std::uint32_t slotMask);

    // `storedLeft`/`storedRight`: CartLeft/CartRight, used when the printer cannot be asked.
    CartridgeWizardModel(CartridgeCaps caps, std::uint32_t storedLeft, std::uint32_t storedRight);

    const std::vector<std::uint32_t>& Entries(WizardSlot slot) const { return slots_[Index(slot)].entries; }
    // -1 when nothing is selected.
    int Selection(WizardSlot slot) const { return slots_[Index(slot)].selection; }
    bool IsNew(WizardSlot slot) const { return slots_[Index(slot)].isNew; }
    bool RadiosEnabled(WizardSlot slot) const { return slots_[Index(slot)].radiosEnabled; }
    bool ContinueEnabled() const { return continueEnabled_; }

    void SetNew(WizardSlot slot, bool isNew) { slots_[Index(slot)].isNew = isNew; }
    // A selection change. `askPrinter` asks for all items; it is called only when the entry
    // needs the printer. The result is the string to warn with (0 for none).
    int Select(WizardSlot slot, int index, const std::function<PrinterCartridgeReply()>& askPrinter);

    // "Continue >": the string to show and stay with, or 0 when the choice may be stored.
    // `askPrinter` (bidi only; empty otherwise) asks for items 0x0101 and 0x0201.
    int Validate(const std::function<PrinterCartridgeReply()>& askPrinter);
    // The chosen types (0 for no selection).
    std::uint32_t Chosen(WizardSlot slot) const;

    // After Validate() gave 0: CartLeft/CartRight, AlignNeed = 1, the cartridges sent with
    // `sendCartridges` (transaction with bidi, RAW packet without: the caller's choice), and
    // each slot answered new declared new (`sendToPrinter` as DeclareCartridgeNew takes it).
    bool Commit(const PrinterSettings& settings,
                const std::function<bool(std::uint32_t, std::uint32_t)>& sendCartridges,
                const std::function<bool(const BidiPacket&)>& sendToPrinter = {}) const;

private:
    struct Slot {
        std::vector<std::uint32_t> entries;
        int selection = -1;
        bool isNew = true;
        bool radiosEnabled = false;
        bool detected = false;  // the printer has told what this slot holds
        std::uint32_t stored = 0;
        std::uint32_t fallback = 0;
    };
    static std::size_t Index(WizardSlot slot) { return static_cast<std::size_t>(slot); }
    Slot& Other(WizardSlot slot) { return slots_[1 - Index(slot)]; }
    void ClearSlot(Slot& slot);

    std::array<Slot, 2> slots_;
    bool continueEnabled_ = false;
};

}  // namespace brisquel::driver
