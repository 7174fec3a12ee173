/*
 * Cuts one buffer into slots reused in a ring, so a slot's contents last until Next_Slot has gone
 * round all the others.
 */
#include "driver/formatter/Line_Pool.h"

#include <cstring>

namespace brisquel::formatter {

bool Line_Pool::Init(unsigned rowBytes, unsigned slots, unsigned margin) {
    slotSize_ = rowBytes + 2 * margin;
    margin_ = margin;
    slots_ = slots;
    next_ = 0;
    const size_t size = static_cast<size_t>(slotSize_) * slots;
    // The storage only grows here, so a smaller later set-up keeps the memory and its old bytes.
    if (size > storage_.size()) storage_.resize(size);
    return slots > 0;
}

uint8_t* Line_Pool::Next_Slot() {
    uint8_t* slot = storage_.data() + static_cast<size_t>(next_) * slotSize_;
    const unsigned clear = clearBytes_ + 2 * margin_;
    std::memset(slot, 0, clearBytes_ != 0 && clear < slotSize_ ? clear : slotSize_);
    next_ = (next_ + 1) % slots_;
    return slot + margin_;
}

void Line_Pool::Free() {
    storage_.clear();
    storage_.shrink_to_fit();
    slots_ = 0;
}

}  // namespace brisquel::formatter
