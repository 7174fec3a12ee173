#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::controls {

// Number readers with the C runtime's leading-prefix rules (white space, an optional sign,
// then as many digits as follow; nothing readable gives 0), independent of the process
// locale and free of overflow: integers saturate at the int64 range.
std::int64_t ReadLeadingInteger(std::string_view text);
// Decimal numbers always use "." here, as the C runtime's reader does.
double ReadLeadingDecimal(std::string_view text);

// Keeps only the bytes of `text` that are in `allowed`.
std::string KeepOnly(std::string_view text, std::string_view allowed);

}  // namespace brisquel::controls
