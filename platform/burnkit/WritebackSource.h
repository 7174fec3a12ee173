#pragma once

#include <cstdint>
#include <string>

struct burn_source;

namespace brisquel::burnkit {

// A burn source that hands on inner's bytes unchanged and, as they go, asks the kernel to
// start writing the ones already written to the pseudo-drive's file onto its disk. libburn
// flushes such a file every few megabytes and waits for it; without the early start, the disk
// idles while each next stretch is copied into memory, and the write runs a quarter below the
// disk's own speed. Takes over the caller's reference to inner; the result belongs to the
// caller (burn_source_free).
burn_source* WritebackSource(burn_source* inner, const std::string& file, std::uint64_t startByte);

}  // namespace brisquel::burnkit
