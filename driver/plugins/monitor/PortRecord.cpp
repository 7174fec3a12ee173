/*
 * Tracks under one mutex which writes reached the printer, whether raw bytes left it inside a
 * command or job, and how many prints are under way. Callers take a Mark as they ask the printer
 * for its status and hand it to SeenEmpty with the answer. Begin counts a print in, and its Print
 * handle counts it out, which wakes Quiet.
 */
#include "driver/plugins/monitor/PortRecord.h"

#include "driver/formatter/Packets.h"
#include "driver/plugins/common/PortClaimMessage.h"

namespace brisquel::monitor {

PortRecord::Print& PortRecord::Print::operator=(Print&& other) noexcept {
    if (this != &other) {
        // The print held until now must be counted out first, or underWay_ would never return to
        // zero.
        End();
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

bool PortRecord::Print::Stopped() const {
    if (record_ == nullptr) return false;
    std::lock_guard lock(record_->mutex_);
    return record_->stopping_;
}

void PortRecord::Print::End() {
    if (record_ != nullptr) record_->EndPrint();
    record_ = nullptr;
}

void PortRecord::Note(Whose whose) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (whose == Whose::Outside) {
        outside_ = true;
        // Something from outside is now known to have arrived, so the doubt held from the start is
        // over.
        unknown_ = false;
    }
}

void PortRecord::NoteRaw(std::span<const std::uint8_t> bytes, Whose whose) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (whose == Whose::Outside) {
        outside_ = true;
        unknown_ = false;
    }
    raw_.Feed(bytes);
}

void PortRecord::NoteBeside(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Between commands these bytes are no part of the raw stream and are left out; writes_ is not
    // raised here.
    if (raw_.InsideItem()) raw_.Feed(bytes);
}

bool PortRecord::RawOpen() const {
    std::lock_guard lock(mutex_);
    return RawOpenLocked();
}

std::vector<std::uint8_t> PortRecord::CloseRaw() {
    std::lock_guard lock(mutex_);
    if (!RawOpenLocked()) return {};
    std::vector<std::uint8_t> closing = raw_.Completion();
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        closing.insert(closing.end(), packet.begin(), packet.end());
    // Must follow Completion, which is worked out from the state this clears.
    raw_.Reset();
    return closing;
}

std::uint64_t PortRecord::Mark() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool PortRecord::SeenEmpty(std::uint64_t mark) {
    std::lock_guard lock(mutex_);
    // A write after the question, or a print still on its way, may be in the printer now; so
    // may raw writes that left it inside a job, which it does not count until the job ends.
    if (writes_ == mark && underWay_ == 0 && !RawOpenLocked()) outside_ = unknown_ = false;
    // A failed check changes nothing: with mark 7 and writes_ at 8 the flags stay, so the result
    // is still true if outside_ was already false.
    return !outside_;
}

bool PortRecord::Unknown() const {
    std::lock_guard lock(mutex_);
    return unknown_;
}

bool PortRecord::Outside() const {
    std::lock_guard lock(mutex_);
    return outside_;
}

std::uint32_t PortRecord::Holds() const {
    return driver::kHoldsTells | (Outside() ? driver::kHoldsOutside : 0u);
}

PortRecord::Print PortRecord::Begin() {
    std::lock_guard lock(mutex_);
    ++underWay_;
    return Print(this);
}

std::size_t PortRecord::UnderWay() const {
    std::lock_guard lock(mutex_);
    return underWay_;
}

void PortRecord::EndPrint() {
    {
        std::lock_guard lock(mutex_);
        // A stop request stands until the last print has ended, so that the next one begins
        // without it.
        if (--underWay_ == 0) stopping_ = false;
    }
    ended_.notify_all();
}

std::uint32_t PortRecord::Quiet(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait) {
    std::unique_lock lock(mutex_);
    if (underWay_ == 0) return 0;
    // The wait releases the mutex, which EndPrint and Stopped need to make progress.
    if (ended_.wait_for(lock, wait, [this] { return underWay_ == 0; })) return driver::kHoldsWaitedForPrint;
    stopping_ = true;
    ended_.wait_for(lock, stopWait, [this] { return underWay_ == 0; });
    return driver::kHoldsStoppedPrint;
}

}  // namespace brisquel::monitor
