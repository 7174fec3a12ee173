/*
 * Locates the driver's installed files and reads settings from them, using the user's country and
 * language to choose. For colour data, the dialling code becomes a table number and then a file
 * name. For settings, FindOemSettingsFile matches a file to the driver name, and LookupOemString
 * and OptionsFilePath open that file again for their own keys. Nothing is cached, so each call
 * sees the files and environment as they are then. Failures come back as nullopt, 0 or a default
 * value.
 */
#include "driver/plugins/common/DriverFiles.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/Paths.h"
#include "driver/plugins/common/ModelProfile.h"
#include "platform/settings/IniFile.h"

namespace brisquel::driver {
namespace {

// Installation files are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxIniBytes = 1u << 20;

// Missing, non-regular, oversized and unopenable files all give nullopt, so callers treat them
// alike. The error_code overloads keep file system errors from throwing.
std::optional<settings::IniFile> ReadIni(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxIniBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return settings::ParseIni(text);
}

// Both ends are inclusive; a single code is written with first equal to last.
struct Range {
    int first;
    int last;
};

constexpr Range kTable3[] = {{60, 60}, {62, 63}, {65, 66},   {81, 82},  {84, 84},
                             {86, 86}, {91, 91}, {852, 852}, {886, 886}};

constexpr Range kTable2[] = {{7, 7},     {20, 20},   {27, 27},   {30, 34},   {36, 36},   {39, 41},
                             {43, 49},   {61, 61},   {64, 64},   {90, 90},   {92, 92},   {212, 213},
                             {216, 216}, {218, 218}, {254, 254}, {263, 263}, {298, 298}, {351, 355},
                             {358, 359}, {370, 372}, {375, 375}, {380, 381}, {385, 386}, {389, 389},
                             {420, 421}, {673, 673}, {961, 968}, {971, 974}, {981, 981}};

template <std::size_t N>
bool InTable(const Range (&table)[N], int code) {
    return std::any_of(std::begin(table), std::end(table),
                       [code](const Range& r) { return code >= r.first && code <= r.last; });
}

struct LanguageEntry {
    std::string_view name;  // "ll" or "ll_CC"
    std::uint16_t id;
};

// The languages a user of the product is likely to run; a language alone gives its primary id.
constexpr std::array<LanguageEntry, 44> kLanguages = {{
    {"ar", 0x0001},    {"bg", 0x0002},    {"ca", 0x0003},    {"zh", 0x0004},    {"cs", 0x0005},
    {"da", 0x0006},    {"de", 0x0007},    {"el", 0x0008},    {"en", 0x0009},    {"es", 0x000A},
    {"fi", 0x000B},    {"fr", 0x000C},    {"he", 0x000D},    {"hu", 0x000E},    {"it", 0x0010},
    {"ja", 0x0011},    {"ko", 0x0012},    {"nl", 0x0013},    {"nb", 0x0014},    {"pl", 0x0015},
    {"pt", 0x0016},    {"ro", 0x0018},    {"ru", 0x0019},    {"sv", 0x001D},    {"tr", 0x001F},
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"de_DE", 0x0407},
    {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"fr_FR", 0x040C}, {"fr_CA", 0x0C0C}, {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"it_IT", 0x0410}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"nl_NL", 0x0413},
    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404},
}};

// The match is exact and case-sensitive. 0 can mean "not found" because no table entry uses it.
std::uint16_t FindLanguage(std::string_view name) {
    for (const auto& entry : kLanguages) {
        if (entry.name == name) return entry.id;
    }
    return 0;
}

std::string EnvLocale(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable set to an empty string is skipped like an unset one, so the next name in the
        // list still gets its turn.
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::string HexId(std::uint16_t id) {
    char text[8];
    // Pads to four upper-case digits, as the section names need: 7 becomes "0007" and 0x40C
    // becomes "040C". Four digits are the most a 16-bit id takes, so the buffer is large enough.
    std::snprintf(text, sizeof text, "%4.4X", static_cast<unsigned>(id));
    return text;
}

}  // namespace

std::filesystem::path DriverFolder() {
    return paths::InstalledDataFolder() / "driver";
}
std::filesystem::path DriverDataFolder() {
    return DriverFolder() / "3";
}

int ColorTableNumber(int countryCode) {
    // Codes in neither table fall through to 1: 886 gives 3, 49 gives 2, and 1 or the unknown code
    // 0 gives 1.
    if (InTable(kTable3, countryCode)) return 3;
    if (InTable(kTable2, countryCode)) return 2;
    return 1;
}

int UserCountryCode() {
    // The empty name makes newlocale take the locale from the environment, without touching the
    // process's global locale.
    locale_t locale = ::newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return 0;
    // The string belongs to the locale object, so it has to be read before freelocale.
    const char* prefix = ::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
    int code = 0;
    if (prefix != nullptr) {
        // Reading stops at the first non-digit, and an empty prefix leaves 0. The limit on code
        // keeps the result to six digits, so the int cannot overflow.
        for (const char* p = prefix; *p >= '0' && *p <= '9' && code < 100000; ++p)
            code = code * 10 + (*p - '0');
    }
    ::freelocale(locale);
    return code;
}

std::filesystem::path ColorDataPathForCountry(int countryCode) {
    // Only the name is built here; whether the file exists is left to the caller.
    return DriverDataFolder() / ("clr" + std::to_string(ColorTableNumber(countryCode)) + ".ctb");
}

std::filesystem::path GetColorDataDLLPath() {
    return ColorDataPathForCountry(UserCountryCode());
}

std::uint16_t LanguageIdOfLocale(std::string_view localeName) {
    // Drops the encoding and modifier; without either, find_first_of gives npos and the whole name
    // is kept.
    localeName = localeName.substr(0, localeName.find_first_of(".@"));
    if (std::uint16_t id = FindLanguage(localeName); id != 0) return id;
    // An unlisted country falls back to its language: "de_LU.UTF-8" becomes "de_LU", then "de",
    // which gives 0x0007. Names such as "C" match neither time and give 0.
    return FindLanguage(localeName.substr(0, localeName.find('_')));
}

LanguageIds CurrentLanguageIds() {
    LanguageIds ids;
    // The order matters: LC_ALL overrides LC_MESSAGES, and LANG is the last resort.
    ids.user = LanguageIdOfLocale(EnvLocale({"LC_ALL", "LC_MESSAGES", "LANG"}));
    if (auto system = ReadIni("/etc/default/locale")) {
        // The file is shell assignments; "LANG=de_DE.UTF-8" reads as an INI entry.
        if (auto lang = system->Get("", "LANG")) {
            std::string value = *lang;
            // The shell allows the value to be quoted, and a leading quote would keep the name
            // from matching the table.
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            ids.system = LanguageIdOfLocale(value);
        }
    }
    return ids;
}

std::optional<std::filesystem::path> FindOemSettingsFile(std::string_view driverName) {
    std::error_code ec;
    std::vector<std::filesystem::path> candidates;
    // A missing or unreadable folder sets ec and yields no candidates rather than an exception.
    for (std::filesystem::directory_iterator it(DriverDataFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string extension = it->path().extension().string();
        // The parameter is unsigned char because tolower is undefined for negative values.
        // Lower-casing lets "X.INI" count as well.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".ini") candidates.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice repeatable when several files name
    // the same driver.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& file : candidates) {
        auto ini = ReadIni(file);
        // An unreadable candidate is passed over, so it does not hide a later match.
        if (!ini) continue;
        auto name = ini->Get("OEMFiles", "OEMDriverName");
        if (name && *name == driverName) return file;
    }
    return std::nullopt;
}

std::optional<std::string> LookupOemString(std::string_view driverName, std::string_view key,
                                           const LanguageIds& languages) {
    auto file = FindOemSettingsFile(driverName);
    if (!file) return std::nullopt;
    auto ini = ReadIni(*file);
    if (!ini) return std::nullopt;
    // A key in the common section wins over the localised texts, whatever the language.
    if (auto value = ini->Get("OEMFiles", key)) return value;
    // Masking with 0x3FF keeps the primary language: user id 0x0C07 tries "Strings.0C07" and then
    // "Strings.0007", before the system language gets its turn.
    const std::uint16_t order[] = {languages.user, static_cast<std::uint16_t>(languages.user & 0x3FF),
                                   languages.system, static_cast<std::uint16_t>(languages.system & 0x3FF)};
    for (std::uint16_t id : order) {
        // An unknown language has id 0 and names no section.
        if (id == 0) continue;
        if (auto value = ini->Get("Strings." + HexId(id), key)) return value;
    }
    return std::nullopt;
}

std::filesystem::path OptionsFilePath(std::string_view driverName) {
    if (auto file = FindOemSettingsFile(driverName)) {
        if (auto ini = ReadIni(*file)) {
            if (auto plc = ini->Get("OEMFiles", "PLC"); plc && !plc->empty()) {
                std::error_code ec;
                std::filesystem::path path(*plc);
                // A relative PLC entry is resolved against the data folder, not the process's
                // working directory; an absolute one is used as it stands.
                if (path.is_relative()) path = DriverDataFolder() / path;
                // A PLC entry that names no regular file is ignored, and the default options file
                // below is used instead.
                if (std::filesystem::is_regular_file(path, ec)) return path;
            }
        }
    }
    return DriverFolder() / (std::string(kOemPrefix) + "PLC.INI");
}

bool ReadOption(std::string_view driverName, std::string_view key, bool defaultValue) {
    auto ini = ReadIni(OptionsFilePath(driverName));
    if (!ini) return defaultValue;
    auto value = ini->Get("Options", key);
    if (!value) return defaultValue;
    // The comparison is with the exact text, so values such as "true" or "01" give the default.
    if (*value == "1") return true;
    if (*value == "0") return false;
    return defaultValue;
}

}  // namespace brisquel::driver
