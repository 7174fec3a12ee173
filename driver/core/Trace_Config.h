#pragma once

#include <filesystem>
#include <string_view>

#include "driver/core/Inkjet_Printer.h"

namespace brisquel::core {

// Where the core's trace switches live: the machine-hive key kTraceSettingsKey may name, in
// its string value "IniFolder", the folder that holds "tomvel.ini"; without it the core's
// private application-data folder is used. Trace files always go to that private folder.
inline constexpr std::string_view kTraceSettingsKey = "Software\\Torvane\\qovasdic";

// Reads the "MONCORE" and "MONHBP" sections of an ini text ("enable", "filename",
// "imagedata"). Image data stays off unless "imagedata" asks for it.
Trace_Config Parse_Trace_Config(std::string_view iniText, const std::filesystem::path& traceFolder);

// The switches of both monitors for a new printer object, read from "tomvel.ini"; tracing
// stays off when the file is missing or unreadable.
Trace_Config Load_Trace_Config();

}  // namespace brisquel::core
