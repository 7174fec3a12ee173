#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace rondelinectrl {

// Renaming of a file name that clashes inside a data tree while the kit builds it.
//
// ISO 9660: base + counter + tail, where the tail is the extension with any ";n" version
// suffix. The base is cut so that base and counter together never pass 8 characters (a
// level-1 name stays a level-1 name whatever the counter). The counter of the buffer form is
// process-wide, starts at 1 and goes up by one per renaming.
std::string UniqueIsoName(std::string_view name, unsigned counter);
// Renames the zero-terminated name in buffer in place (never past the buffer's end).
void MakeUniqueIsoName(std::span<char> buffer);

// Joliet: base + "_" + the time in ctime form + tail, then trailing control characters and
// spaces are dropped and every space, control character or ':' after the base becomes '_'.
// A counter above 1 is added as "_<n>" after the time. The result keeps within capacity
// characters (the base gives way).
std::u16string UniqueJolietName(std::u16string_view name, const std::tm& localTime, unsigned counter,
                                std::size_t capacity);
// Renames the zero-terminated name in buffer in place with the given local time; a name
// this process already gave out gets the next counter.
void MakeUniqueJolietName(std::span<char16_t> buffer, const std::tm& localTime);

}  // namespace rondelinectrl
