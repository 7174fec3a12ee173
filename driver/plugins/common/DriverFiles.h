#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The driver's files of the installation: the colour-data file chosen by the user's country,
// the OEM settings file with display names and addresses, and the options file.
//
// Layout (below brisquel::paths::InstalledDataFolder(), so that the build tree and tests use
// the same places): "driver/" is the driver folder, "driver/3/" holds the colour-data files
// "clr1.ctb" to "clr3.ctb" and the OEM settings files "*.ini"; the options file is named by
// the OEM file's PLC entry, or is "driver/qovaPLC.INI".
namespace brisquel::driver {

std::filesystem::path DriverFolder();
std::filesystem::path DriverDataFolder();

// Colour table 1, 2 or 3 for an international dialling code (0 when unknown gives 1).
int ColorTableNumber(int countryCode);
// The dialling code of the user's locale (LC_TELEPHONE of LC_ALL, LC_TELEPHONE or LANG), or
// 0 when it cannot be read.
int UserCountryCode();
// The colour-data file for the user's country: DriverDataFolder() / "clr<N>.ctb".
std::filesystem::path GetColorDataDLLPath();
std::filesystem::path ColorDataPathForCountry(int countryCode);

// Language ids in the Windows form (primary language in the low 10 bits, sub-language above)
// of the user's and the system's locale; 0 when unknown. The OEM file keeps localised
// strings in sections named "Strings." followed by the id in four hex digits.
struct LanguageIds {
    std::uint16_t user = 0;
    std::uint16_t system = 0;
};
// The id of a POSIX locale name such as "en_US.UTF-8" or "de"; 0 when unknown.
std::uint16_t LanguageIdOfLocale(std::string_view localeName);
// From LC_ALL, LC_MESSAGES or LANG (user) and /etc/default/locale (system).
LanguageIds CurrentLanguageIds();

// The first "*.ini" of DriverDataFolder() (in name order) whose [OEMFiles] OEMDriverName
// equals the driver name; nullopt when there is none.
std::optional<std::filesystem::path> FindOemSettingsFile(std::string_view driverName);

// A text of the OEM settings file: [OEMFiles] first, then "Strings.<id>" sections for the user
// language, its primary language, the system language and its primary language. nullopt when
// no file matches the driver or no section has the key.
std::optional<std::string> LookupOemString(std::string_view driverName, std::string_view key,
                                           const LanguageIds& languages);

// The options file: the OEM file's PLC entry when that file exists, else
// DriverFolder() / "qovaPLC.INI".
std::filesystem::path OptionsFilePath(std::string_view driverName);
// [Options] `key` of the options file: "1" is true, "0" false, anything else (or a missing
// file or key) the default.
bool ReadOption(std::string_view driverName, std::string_view key, bool defaultValue);

}  // namespace brisquel::driver
