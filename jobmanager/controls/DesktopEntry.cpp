// Desktop entries and their Exec lines. Builds without Qt (the fuzz tree compiles it).
#include "jobmanager/controls/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace brisquel::controls {
namespace fs = std::filesystem;
namespace {

// 1 << 20 is 1,048,576 bytes, and FindHandlers compares with ">", so a file of exactly this size
// is still read.
constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

// The result is a view into the caller's text. A carriage return is cut at the end only, which is
// enough to read files with CRLF line ends, since the caller has already split at the newline.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Decodes in a single pass, so the output of one escape is never read as the start of another. An
// unknown escape keeps its backslash because SplitExec needs it: the file text \\$ becomes \$
// here, and SplitExec turns that into $ inside quotes. A lone backslash at the end is copied.
std::string DecodeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            // Other escapes belong to the value's own syntax (the Exec line's quoting).
            default:
                out.push_back('\\');
                out.push_back(value[i]);
        }
    }
    return out;
}

// Empty items are dropped and the last semicolon is optional: "text/plain;;image/png;" gives two
// items.
std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    for (char c : value) {
        if (c == ';') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item.push_back(c);
        }
    }
    if (!item.empty()) items.push_back(item);
    return items;
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    bool inGroup = false;
    bool seenGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a newline left, end is npos and end + 1 would wrap to 0, handing back the same
        // text for ever; the empty view ends the loop instead.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // The main group comes first; a second copy of it is ignored.
            inGroup = line == "[Desktop Entry]" && !seenGroup;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        // emplace keeps the first value of a repeated key. A translated key such as Name[de] is
        // stored under its full text, so it does not replace Name.
        values.emplace(std::string(key), DecodeValue(Trim(line.substr(equals + 1))));
    }
    // A missing key and an empty value look the same to the checks below.
    const auto value = [&](std::string_view key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    if (value("Type") != "Application" || value("Name").empty() || value("Exec").empty()) return std::nullopt;
    if (value("Hidden") == "true" || value("NoDisplay") == "true") return std::nullopt;
    // The id and path stay empty here, because the text does not tell them; FindHandlers fills
    // them in.
    DesktopEntry entry;
    entry.name = value("Name");
    entry.exec = value("Exec");
    entry.icon = value("Icon");
    entry.mimeTypes = SplitList(value("MimeType"));
    return entry;
}

// Walks the line once with two flags. inArgument is kept apart from the collected text so that an
// empty pair of quotes still counts: a "" b gives three arguments, the second one empty.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                // A closing quote does not end the argument, only a separator does: a"b c"d gives
                // the one argument ab cd.
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' ||
                        exec[i + 1] == '\\')) {
                current.push_back(exec[++i]);
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) arguments.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // argument is collected.
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = true;
            inArgument = true;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(std::move(current));
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::optional<std::vector<std::vector<std::string>>> ExpandExec(const DesktopEntry& entry,
                                                                std::span<const std::string> paths) {
    // The line is split before any code is replaced. A path with spaces therefore stays within its
    // argument and its quotes have no meaning.
    const auto split = SplitExec(entry.exec);
    if (!split) return std::nullopt;
    // First pass: which file code the line uses.
    bool perFile = false;
    for (const std::string& argument : *split)
        for (std::size_t i = 0; i + 1 < argument.size(); ++i)
            if (argument[i] == '%') {
                if (argument[i + 1] == 'f' || argument[i + 1] == 'u') perFile = true;
                // Steps over the code letter, so that in "%%f" the second percent sign is not
                // taken for the start of %f.
                ++i;
            }
    std::vector<std::vector<std::string>> commands;
    // Three paths with %f give three commands, with %F a single one. With no paths at all there is
    // still one run, so the application can be started without a file.
    const std::size_t runs = perFile ? std::max<std::size_t>(paths.size(), 1) : 1;
    for (std::size_t run = 0; run < runs; ++run) {
        std::vector<std::string> command;
        for (const std::string& argument : *split) {
            // Only an argument that is nothing but the code grows into several arguments. Inside a
            // longer argument, %F and %U are handled by the switch below.
            if (argument == "%F" || argument == "%U") {
                command.insert(command.end(), paths.begin(), paths.end());
                continue;
            }
            if (argument == "%i") {
                // Without an icon both arguments vanish, so "--icon" never stands without its
                // value.
                if (!entry.icon.empty()) {
                    command.push_back("--icon");
                    command.push_back(entry.icon);
                }
                continue;
            }
            std::string out;
            // Set when a code without a value was the whole content of the argument. With no
            // paths, "%f" disappears, while "--file=%f" stays as "--file=".
            bool dropped = false;
            for (std::size_t i = 0; i < argument.size(); ++i) {
                if (argument[i] != '%') {
                    out.push_back(argument[i]);
                    continue;
                }
                // A percent sign at the very end has no code letter, which makes the whole line
                // malformed.
                if (i + 1 == argument.size()) return std::nullopt;
                switch (argument[++i]) {
                    case '%':
                        out.push_back('%');
                        break;
                    case 'f':
                    case 'u':
                        // This fails only when there are no paths, as otherwise a line with %f or
                        // %u has exactly one run per path.
                        if (run < paths.size())
                            out += paths[run];
                        else
                            dropped = out.empty() && i + 1 == argument.size();
                        break;
                    case 'F':
                    case 'U':
                        // One argument cannot hold a list, so only the first path is put into the
                        // surrounding text.
                        if (!paths.empty()) out += paths.front();
                        break;
                    case 'c':
                        out += entry.name;
                        break;
                    case 'k':
                        out += entry.path;
                        break;
                    case 'i':
                        out += entry.icon;
                        break;
                    case 'd':
                    case 'D':
                    case 'n':
                    case 'N':
                    case 'v':
                    case 'm':
                        dropped = out.empty() && i + 1 == argument.size();
                        break;
                    default:
                        return std::nullopt;
                }
            }
            if (!dropped) command.push_back(std::move(out));
        }
        // Happens when every argument vanished, for instance "%F" alone without paths. One such
        // command voids the whole result.
        if (command.empty()) return std::nullopt;
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<fs::path> ApplicationDirs() {
    std::vector<fs::path> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset. If HOME gives nothing either, the list
    // starts with the system folders.
    if (dataHome && *dataHome)
        dirs.push_back(fs::path(dataHome) / "applications");
    else if (home && *home)
        dirs.push_back(fs::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        // Empty and relative items are passed over. The folders are not checked for existence;
        // FindHandlers copes with missing ones.
        if (!dir.empty() && dir.front() == '/') dirs.push_back(fs::path(std::string(dir)) / "applications");
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return dirs;
}

std::vector<DesktopEntry> FindHandlers(std::span<const std::string> mimeTypes,
                                       std::span<const fs::path> dirs) {
    std::vector<DesktopEntry> found;
    std::set<std::string> seen;
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        // A missing folder sets ec at once, and an error during the walk ends it; either way the
        // search goes on with the next folder, which has its own ec.
        for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".desktop") continue;
            // The id of a sub-folder's entry joins the folders with "-".
            std::string id = it->path().lexically_relative(dir).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is taken before the entry is read, and the set spans all folders. An entry
            // that is hidden or unreadable in an earlier folder thus still masks one with the same
            // id in a later folder, which is why the order of dirs matters.
            if (!seen.insert(id).second) continue;
            std::error_code sizeError;
            // On an error file_size returns the largest value of its type, so a file whose size
            // cannot be told is skipped by the same comparison.
            if (!it->is_regular_file(sizeError) || it->file_size(sizeError) > kMaxEntryBytes) continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto entry = ParseDesktopEntry(text.str());
            if (!entry) continue;
            // Types are compared as exact text, with no wildcards, so the caller has to list the
            // aliases itself.
            const bool handles =
                std::any_of(entry->mimeTypes.begin(), entry->mimeTypes.end(), [&](const std::string& type) {
                    return std::find(mimeTypes.begin(), mimeTypes.end(), type) != mimeTypes.end();
                });
            if (!handles) continue;
            entry->id = id;
            entry->path = it->path().string();
            found.push_back(std::move(*entry));
        }
    }
    // Names compare by bytes, so capitals sort before small letters. The stable sort leaves
    // entries of the same name in the order of their folders.
    std::stable_sort(found.begin(), found.end(),
                     [](const DesktopEntry& a, const DesktopEntry& b) { return a.name < b.name; });
    return found;
}

}  // namespace brisquel::controls
