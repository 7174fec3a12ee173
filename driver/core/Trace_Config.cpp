/*
 * Turns ini text into the trace switches of two monitors. Load_Trace_Config picks the folder and
 * reads the file, then hands the text to Parse_Trace_Config, which touches no file itself and runs
 * Switches once per section. A missing key or an unusable number falls back to a default instead
 * of being reported.
 */
#include "driver/core/Trace_Config.h"

#include <charconv>
#include <fstream>

#include "common/Paths.h"
#include "platform/settings/Settings.h"

namespace brisquel::core {

namespace {

constexpr size_t kMaxIniBytes = 64 * 1024;

// from_chars accepts no leading plus sign, so one is skipped first. Text after the digits is
// ignored: "+1x" gives 1, while "", "on" or an overflowing number gives the fallback.
long Integer(const settings::IniFile& ini, std::string_view section, std::string_view key, long fallback) {
    const auto text = ini.Get(section, key);
    if (!text) return fallback;
    long value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() ? value : fallback;
}

Trace_Switches Switches(const settings::IniFile& ini, std::string_view section) {
    Trace_Switches s;
    s.enable = Integer(ini, section, "enable", 0) != 0;
    // A disabled section keeps its defaults; its file name and image switch are not read.
    if (!s.enable) return s;
    if (auto name = ini.Get(section, "filename")) s.filename = name->substr(0, 255);
    s.imageData = Integer(ini, section, "imagedata", 0) != 0 ? 1 : 0;
    return s;
}

}  // namespace

Trace_Config Parse_Trace_Config(std::string_view iniText, const std::filesystem::path& traceFolder) {
    const settings::IniFile ini = settings::ParseIni(iniText);
    Trace_Config config;
    config.core = Switches(ini, "MONCORE");
    config.formatter = Switches(ini, "MONHBP");
    config.folder = traceFolder;
    return config;
}

Trace_Config Load_Trace_Config() {
    const std::filesystem::path privateFolder = paths::AppDataFolder("qovasdic");
    std::filesystem::path iniFolder = privateFolder;
    const settings::Key key(settings::Hive::Machine, kTraceSettingsKey);
    if (auto folder = key.GetString("IniFolder"); folder && !folder->empty()) iniFolder = *folder;
    std::ifstream in(iniFolder / "tomvel.ini", std::ios::binary);
    std::string text;
    if (in) {
        // At most 64 KB are read. A shorter file ends the read early, and gcount then trims the
        // buffer to the bytes that arrived.
        text.resize(kMaxIniBytes);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
    }
    return Parse_Trace_Config(text, privateFolder);
}

}  // namespace brisquel::core
