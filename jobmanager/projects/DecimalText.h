#pragma once

#include <cstdint>
#include <string_view>

namespace brisquel::jobmanager {

// The number at the start of a text: leading blanks and one sign allowed, reading stops at
// the first other character; a text without digits gives 0. Values beyond the type's range
// stop at its limit.
std::int32_t ParseDecimal32(std::string_view text);

// The same for unsigned 64-bit values (sizes); a negative number gives 0.
std::uint64_t ParseDecimalU64(std::string_view text);

}  // namespace brisquel::jobmanager
