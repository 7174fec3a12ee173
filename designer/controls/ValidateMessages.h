#pragma once

namespace brisquel::designer {

// The validators' error texts, shown in the edit's hint window.
inline constexpr const char* kTooManyDecimalPoints = "Error: too many decimal points";
inline constexpr const char* kInvalidMinus = "Error: invalid use of '-'";

}  // namespace brisquel::designer
