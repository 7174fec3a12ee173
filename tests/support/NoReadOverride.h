#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brisquel::test {

// Takes the read override (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) out of the calling thread's
// effective capabilities while it lives, so that a test run as root meets a file's mode as
// any other user does: a file of mode 0 cannot be opened. Capabilities belong to the thread,
// so only code on this thread is concerned; it does nothing for a user without them.
class NoReadOverride {
public:
    NoReadOverride() {
        held_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        if (!held_) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        held_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~NoReadOverride() {
        if (held_) ::syscall(SYS_capset, &header_, saved_);
    }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

}  // namespace brisquel::test
