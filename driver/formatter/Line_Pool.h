#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisquel::formatter {

// Equal slots of row bytes with a margin on each side; handed out cyclically, zero-filled.
class Line_Pool {
public:
    bool Init(unsigned rowBytes, unsigned slots, unsigned margin);
    // The next slot, zero-filled over its full size (or its clear width), as a pointer past
    // its left margin.
    uint8_t* Next_Slot();
    // For callers that never touch more than the margins and `bytes` bytes of a slot: Next_Slot
    // then clears only those, not the whole slot. 0 clears the full slot again.
    void Set_Clear_Width(unsigned bytes) { clearBytes_ = bytes; }
    // Slot i without clearing it.
    uint8_t* Slot(unsigned i) { return storage_.data() + static_cast<size_t>(i) * slotSize_ + margin_; }
    unsigned Slot_Bytes() const { return slotSize_ - 2 * margin_; }
    unsigned Slots() const { return slots_; }
    void Free();

private:
    std::vector<uint8_t> storage_;
    unsigned slotSize_ = 0;
    unsigned margin_ = 0;
    unsigned slots_ = 0;
    unsigned next_ = 0;
    unsigned clearBytes_ = 0;
};

}  // namespace brisquel::formatter
