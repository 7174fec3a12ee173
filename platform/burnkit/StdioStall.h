#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brisquel::burnkit {

// A "stdio:" pseudo-drive behind a hung link. While the folder of its medium file holds a
// file named "stalled", the drive answers nothing: every call of the kit on it waits until the
// stall ends. The file's text is the end of the stall in milliseconds since the epoch, so a
// stall whose owner went away still ends; whoever stalls the drive removes the file when it
// is over. Written by temporary file and rename, as the tray is.
inline constexpr const char* kStdioStallFile = "stalled";

using StallClock = std::chrono::system_clock;

// When the stall of the medium folder ends; nullopt when the drive is not stalled (no file,
// or its time has passed).
std::optional<StallClock::time_point> ReadStdioStall(const std::filesystem::path& mediumFolder);

// Stalls the drive until `until`; false with the reason in `error`.
bool WriteStdioStall(const std::filesystem::path& mediumFolder, StallClock::time_point until,
                     std::string* error = nullptr);
// Ends the stall (no file: nothing to do).
void ClearStdioStall(const std::filesystem::path& mediumFolder);

// Waits while the drive is stalled, looking again every few milliseconds; returns early when
// `cancelled` says so. True when it waited at all.
bool WaitOutStdioStall(const std::filesystem::path& mediumFolder, const std::function<bool()>& cancelled);

}  // namespace brisquel::burnkit
