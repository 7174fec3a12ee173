/*
 * Keeps at most one holder of the source drive behind a mutex. Each method locks for its whole
 * body and hands out copies, so a caller keeps no reference into the shared state.
 */
#include "jobmanager/run/SourceDriveClaim.h"

namespace brisquel::jobmanager {

std::optional<SourceDriveClaim::Holder> SourceDriveClaim::TryClaim(int unit, std::int32_t drive) {
    std::lock_guard lock(mutex_);
    if (holder_ && holder_->unit != unit) return holder_;
    holder_ = Holder{unit, drive};
    return std::nullopt;
}

void SourceDriveClaim::Release(int unit) {
    std::lock_guard lock(mutex_);
    if (holder_ && holder_->unit == unit) holder_.reset();
}

std::optional<SourceDriveClaim::Holder> SourceDriveClaim::Current() const {
    std::lock_guard lock(mutex_);
    return holder_;
}

}  // namespace brisquel::jobmanager
