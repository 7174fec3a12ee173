#pragma once

#include <cstdint>
#include <span>

namespace brisquel::designer {

// True when JPEG data runs to its end-of-image marker: the marker segments from the start of
// the data, each scan's entropy-coded data up to the marker after it, and so on until the end
// marker. False for data cut short, where the decoder fills the rest of the picture grey and
// only warns, and for data that does not start as a JPEG. Bytes after the end marker do not
// matter. Pure; any bytes may be passed.
bool JpegReachesItsEnd(std::span<const std::uint8_t> data);

}  // namespace brisquel::designer
