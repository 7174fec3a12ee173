/*
 * Supplies the naming and clean-up steps of a rip: time stamps for names, outside text turned into
 * one path component, a check that a target stays in its folder, and removal of earlier master
 * images. The functions share no state. SafeFileName may return an empty string, for empty input,
 * and LiesInside refuses an empty name, so a name made by the first still needs the second before
 * a file is written.
 */
#include "devicectl/burner/RipNames.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

namespace rondelinectrl {

namespace {

unsigned U(int value) {
    return static_cast<unsigned>(value);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is lowered, so prefix must already be in lower case or it can never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::string CompactStamp(const std::tm& t) {
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900. 09:05:03 on 7 March
    // 2024 gives "09050303072024"; the precision is a minimum, so the year keeps its four digits.
    std::snprintf(text, sizeof text, "%2.2u%2.2u%2.2u%2.2u%2.2u%2.2u", U(t.tm_hour), U(t.tm_min), U(t.tm_sec),
                  U(t.tm_mon + 1), U(t.tm_mday), U(t.tm_year + 1900));
    return text;
}

std::string LabelStamp(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "_%2.2uh%2.2um%2.2us_%2.2u-%2.2u-%4.4u", U(t.tm_hour), U(t.tm_min),
                  U(t.tm_sec), U(t.tm_mon + 1), U(t.tm_mday), U(t.tm_year + 1900));
    return text;
}

std::string SafeFileName(std::string_view text) {
    if (text == "." || text == "..") return "_";
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    if (name.size() > kMaxNameBytes) {
        // name[cut] is the first byte dropped. If a three-byte character fills bytes 198 to 200,
        // bytes 200 and 199 are continuation bytes, so cut stops at 198 and the whole character
        // goes.
        std::size_t cut = kMaxNameBytes;
        // Back up over continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

bool LiesInside(std::string_view folder, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    // c_str() below would end at a NUL, so lstat would look at a shorter path than the name says.
    if (name.find('\0') != std::string_view::npos) return false;
    // No separator is added, so folder must end in "/".
    const std::string path = std::string(folder) + std::string(name);
    struct stat info {};
    // lstat looks at the link itself, not its target. A path that does not exist passes, so new
    // files can be created.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
    return true;
}

void DeleteMasterImages(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!StartsWithNoCase(name, "master") || !EndsWithNoCase(name, ".iso")) continue;
        // symlink_status: a link is never followed, whatever it points at.
        std::error_code statError;
        if (!std::filesystem::is_regular_file(it->symlink_status(statError)) || statError) continue;
        std::filesystem::remove(it->path(), statError);
    }
}

}  // namespace rondelinectrl
