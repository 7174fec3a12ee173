#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brisquel::jobmanager {

// The Status cell of a unit's running row for kinds 79 (one step per disc) and 80 (two
// steps per disc, burn then print): code the step number, value the quantity or
// 0xFFFFFFFF in a continuous run ("Processing Disc %u", no bar).
struct QueueStatus {
    std::string text;
    std::optional<int> percent;  // 0-100 in a counted run
};
QueueStatus QueueProgressStatus(std::uint32_t kind, std::uint32_t code, std::uint32_t value);

// The drive bar's text for a read, write, verify or pad progress (kinds 1-4): the prefix,
// the track or section counter when one is set, the percentage and the speed when known.
// «Writing: 3 of 12 tracks  45% (1200 KB/s)».
std::string DiscProgressText(std::uint32_t kind, std::uint32_t percent, std::uint32_t kilobytesPerSecond,
                             std::uint32_t trackCount, std::uint32_t currentTrack, std::uint32_t sectionCount,
                             std::uint32_t currentSection);

// The drive bar's text for a phase of a burn (kinds 8-25); nothing for other kinds.
std::optional<std::string> DiscPhaseText(std::uint32_t kind, std::uint32_t code, std::uint32_t value);

// The action and the sentence of a robot or drive wait, by the reason the library gives
// (1-5); false for any other reason.
bool WaitReasonTexts(std::uint32_t reason, std::string* action, std::string* text);

// The question of a run that has waited `seconds` without any progress of the unit, for the
// robot (what 1) or the burner (what 2).
std::string NoProgressText(std::uint32_t seconds, std::uint32_t what);

}  // namespace brisquel::jobmanager
