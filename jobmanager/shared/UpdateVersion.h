#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/VersionInfo.h"

namespace brisquel::appshared {

// True when every character is a digit 0-9 (the empty text too).
bool IsDigits(std::string_view text);

// Compares two version texts: 1 when a is newer than b, -1 when older, 0 when equal; -21 when
// a is not a valid version, -22 when b is not (a is checked first).
// A version is 1 to 4 parts of digits separated by '.'; a run of dots is one separator and
// leading or trailing dots are ignored; missing trailing parts count as 0. Anything else
// (no part, a blank, a line end, a fifth part) is invalid. Parts compare as decimal numbers
// of any length (no overflow), the first part most significant.
int CompareVersions(std::string_view a, std::string_view b);

// The running program's version as the update server writes it: "%u.%u.%u.%u".
std::string FormatVersion(const VersionInfo& version);

// The text of a version reply: the bytes up to the first NUL, at most 4096 of them (one read
// into a zeroed buffer of that size).
std::string VersionTextFromReply(std::span<const std::uint8_t> reply);

}  // namespace brisquel::appshared
