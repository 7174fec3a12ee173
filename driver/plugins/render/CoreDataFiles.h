#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The files the imaging core and its formatter read at every job: the colour tables and the
// firmware block. The core only says that it failed; these tell the job's log which file is
// at fault and why, so that a missing or damaged installation can be repaired.
namespace brisquel::driver {

// Why the colour-table file cannot serve the core ("The colour table /x/clr1.ctb is
// missing."); nothing when it reads and its directory fits.
std::optional<std::string> ColorTableFault(const std::filesystem::path& path);

// Why the firmware block file cannot serve the formatter; nothing when it reads and is framed
// as a block.
std::optional<std::string> FirmwareBlockFault(const std::filesystem::path& path);

// The firmware block file the formatter reads at the next job start.
std::filesystem::path FormatterFirmwareBlockPath();

}  // namespace brisquel::driver
