/*
 * Turns an INI text with one "node <id>" section per device into a list of DeviceNode, and such a
 * list back into text. Parsing goes through the sections, lets SetKey fill each node, checks it,
 * and checks the whole tree at the end. Writing runs the tree check and the described-node check
 * before it makes the text, and saving happens only once the text exists. SplitCommand and
 * JoinCommand are the two directions of the reset command's quoting and must be changed together.
 * Unknown sections and keys only warn; other faults refuse the whole description.
 */
#include "platform/devices/DeviceDescription.h"

#include "common/SafeSave.h"
#include "platform/devices/DeviceTree.h"
#include "platform/settings/IniFile.h"

#include <array>
#include <utility>

namespace brisquel::devices {
namespace {

// The file's keys that hold a property, and the property each one holds.
struct PropertyKey {
    // Both views refer to constants that live as long as the program. Parsing, checking and
    // writing all use this one table, so a new row reaches all three.
    std::string_view key;
    std::string_view property;
};
constexpr std::array<PropertyKey, 5> kPropertyKeys = {{
    {"vendor", property::kVendorId},
    {"product", property::kModelId},
    {"serial", property::kSerialShort},
    {"model", property::kModel},
    {"cdrom", property::kCdrom},
}};

constexpr std::string_view kSectionPrefix = "node";

// Returns false so that a check can report and leave in one statement; a null error drops the
// reason.
bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

// Changes A to Z only, so the comparison does not depend on the locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsFourHexDigits(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The id of a "node <id>" section name, or nullopt for any other section.
std::optional<std::string_view> NodeId(std::string_view sectionName) {
    // "Node 1-2" passes, while "node" alone and "nodes 1" do not: a blank must follow the prefix.
    // The size test comes first so that the index after the prefix is valid.
    if (sectionName.size() <= kSectionPrefix.size() ||
        !SameIgnoringCase(sectionName.substr(0, kSectionPrefix.size()), kSectionPrefix) ||
        !IsBlank(sectionName[kSectionPrefix.size()]))
        return std::nullopt;
    std::string_view id = sectionName.substr(kSectionPrefix.size());
    while (!id.empty() && IsBlank(id.front())) id.remove_prefix(1);
    // This is a view into sectionName and is valid only as long as that text is.
    return id;
}

// What a described node needs beyond CheckNode: only properties the file has keys for, with
// values of their form, and a reset program given by its full path.
bool CheckDescribedNode(const DeviceNode& node, std::string* error) {
    std::string where = "node \"" + node.id + "\": ";
    for (const auto& [name, value] : node.properties) {
        bool known = false;
        for (const auto& key : kPropertyKeys) known = known || key.property == name;
        if (!known) return Fail(error, where + "the file has no key for the property " + name);
    }
    // Vendor and product may be absent; a value that is present must have exactly four hex digits,
    // such as "04b8".
    for (std::string_view name : {property::kVendorId, property::kModelId}) {
        std::string_view value = node.Property(name);
        if (!value.empty() && !IsFourHexDigits(value))
            return Fail(error,
                        where + std::string(name) + " \"" + std::string(value) + "\" is not four hex digits");
    }
    std::string_view cdrom = node.Property(property::kCdrom);
    if (!cdrom.empty() && cdrom != "0" && cdrom != "1")
        return Fail(error, where + "cdrom is \"" + std::string(cdrom) + "\", not 0 or 1");
    // The command may be empty, meaning that there is nothing to run, so front() is read only
    // behind that test.
    if (!node.resetCommand.empty() && !node.resetCommand.front().starts_with('/'))
        return Fail(
            error, where + "the reset program \"" + node.resetCommand.front() + "\" is not an absolute path");
    return true;
}

// Unknown leads to a warning in the parser, Malformed to refusal of the whole description.
enum class KeyResult { Set, Unknown, Malformed };

// Sets one key of a node from the file (a Malformed value's reason goes to `error`).
KeyResult SetKey(DeviceNode& node, std::string_view key, std::string value, std::string* error) {
    // Moves the value only when the name matches, so after a miss it is still whole for the next
    // comparison.
    auto field = [&](std::string_view name, std::string& target) {
        if (!SameIgnoringCase(key, name)) return false;
        target = std::move(value);
        return true;
    };
    if (field("parent", node.parentId) || field("subsystem", node.subsystem) ||
        field("devtype", node.devtype) || field("devnode", node.devnode))
        return KeyResult::Set;
    for (const auto& entry : kPropertyKeys) {
        if (!SameIgnoringCase(key, entry.key)) continue;
        // emplace would keep an earlier value for the same property; the parser has already
        // refused repeated keys by then.
        node.properties.emplace(entry.property, std::move(value));
        return KeyResult::Set;
    }
    if (!SameIgnoringCase(key, "reset")) return KeyResult::Unknown;
    std::string reason;
    auto arguments = SplitCommand(value, &reason);
    if (!arguments) {
        Fail(error, "node \"" + node.id + "\": reset: " + reason);
        return KeyResult::Malformed;
    }
    node.resetCommand = std::move(*arguments);
    return KeyResult::Set;
}

// An empty argument needs quotes because it would otherwise vanish between the blanks when split
// again.
bool NeedsQuotes(std::string_view argument) {
    if (argument.empty()) return true;
    for (char c : argument)
        if (IsBlank(c) || c == '"' || c == '\\') return true;
    return false;
}

}  // namespace

// Splits at blanks outside quotes and runs no shell: nothing is expanded. Quotes may open in the
// middle of a word, so a"b c"d is the single argument "ab cd". Blank text gives an empty list, not
// an error.
std::optional<std::vector<std::string>> SplitCommand(std::string_view text, std::string* error) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) break;
        std::string argument;
        bool quoted = false;
        // Inside quotes a blank belongs to the argument. The loop also ends at the end of the text
        // with quoted still set, which is reported below.
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            char c = text[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\') {
                if (i == text.size()) {
                    Fail(error, "a backslash ends the text");
                    return std::nullopt;
                }
                argument += text[i++];
            } else {
                argument += c;
            }
        }
        if (quoted) {
            Fail(error, "a quote is not closed");
            return std::nullopt;
        }
        // Pushed even when empty, so that "" counts as an argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string JoinCommand(std::span<const std::string> arguments) {
    std::string out;
    for (const auto& argument : arguments) {
        // An empty first argument has already written its two quotes, so the test still puts a
        // space before the second.
        if (!out.empty()) out += ' ';
        if (!NeedsQuotes(argument)) {
            out += argument;
            continue;
        }
        out += '"';
        for (char c : argument) {
            // Within the quotes only these two characters need a backslash: say "hi" becomes "say
            // \"hi\"", which SplitCommand turns back into the same argument.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::optional<std::vector<DeviceNode>> ParseDeviceDescription(std::string_view text, std::string* error,
                                                              std::vector<std::string>* warnings) {
    auto warn = [&](std::string warning) {
        if (warnings != nullptr) warnings->push_back(std::move(warning));
    };
    auto refuse = [&](std::string reason) -> std::optional<std::vector<DeviceNode>> {
        Fail(error, std::move(reason));
        return std::nullopt;
    };
    // Checked before parsing, so an oversized text costs no further work.
    if (text.size() > kMaxDescriptionBytes)
        return refuse("the description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes");

    std::vector<settings::IniProblem> problems;
    settings::IniFile ini = settings::ParseIni(text, &problems);
    // Only the first problem is reported, though the parser may have found several.
    if (!problems.empty())
        return refuse("line " + std::to_string(problems.front().line) + ": " + problems.front().reason);

    std::vector<DeviceNode> nodes;
    for (const auto& section : ini.sections) {
        std::string at = "line " + std::to_string(section.line) + ": ";
        std::optional<std::string_view> id = NodeId(section.name);
        if (!id) {
            warn(at + "section \"" + section.name + "\" is not a node; left aside");
            continue;
        }
        // Counts nodes accepted so far; sections left aside do not use up the limit.
        if (nodes.size() == kMaxNodes)
            return refuse(at + "more than " + std::to_string(kMaxNodes) + " nodes");
        DeviceNode node;
        node.id = *id;
        for (std::size_t e = 0; e < section.entries.size(); ++e) {
            const auto& entry = section.entries[e];
            std::string where = "line " + std::to_string(entry.line) + ": ";
            // Compares with every earlier entry regardless of case, so "Serial" after "serial" is
            // refused. Unknown keys and empty values are covered too, because this runs before
            // they are sorted out.
            for (std::size_t earlier = 0; earlier < e; ++earlier)
                if (SameIgnoringCase(section.entries[earlier].name, entry.name))
                    return refuse(where + "node \"" + node.id + "\" gives " + entry.name + " twice");
            if (entry.value.size() > kMaxValueBytes)
                return refuse(where + entry.name + " is longer than " + std::to_string(kMaxValueBytes) +
                              " bytes");
            // An empty value counts as an absent key, which matches the writer: it leaves empty
            // fields out.
            if (entry.value.empty()) continue;
            std::string reason;
            KeyResult result = SetKey(node, entry.name, entry.value, &reason);
            if (result == KeyResult::Malformed) return refuse(where + reason);
            if (result == KeyResult::Unknown) warn(where + "unknown key \"" + entry.name + "\" left aside");
        }
        std::string reason;
        // CheckDescribedNode runs only after CheckNode has accepted the node; the message carries
        // the section's line, not that of one key.
        if (!CheckNode(node, &reason) || !CheckDescribedNode(node, &reason)) return refuse(at + reason);
        nodes.push_back(std::move(node));
    }
    std::string reason;
    // Runs on the full list, once the last section has been read, and so names no line.
    if (!CheckTree(nodes, &reason)) return refuse(reason);
    return nodes;
}

std::optional<std::string> WriteDeviceDescription(std::span<const DeviceNode> nodes, std::string* error) {
    std::string reason;
    if (!CheckTree(nodes, &reason)) {
        Fail(error, reason);
        return std::nullopt;
    }
    settings::IniFile ini;
    for (const auto& node : nodes) {
        if (!CheckDescribedNode(node, &reason)) {
            Fail(error, reason);
            return std::nullopt;
        }
        settings::IniSection section{std::string(kSectionPrefix) + " " + node.id, {}};
        auto put = [&](std::string_view key, std::string_view value) {
            // Leaves out empty fields, so a node without a reset command gets no reset key.
            if (!value.empty()) section.entries.push_back({std::string(key), std::string(value)});
        };
        put("parent", node.parentId);
        put("subsystem", node.subsystem);
        put("devtype", node.devtype);
        put("devnode", node.devnode);
        for (const auto& entry : kPropertyKeys) put(entry.key, node.Property(entry.property));
        std::string command = JoinCommand(node.resetCommand);
        // Measured on the joined text, quotes and backslashes included, because that is the value
        // the parser holds to the same limit.
        if (command.size() > kMaxValueBytes) {
            Fail(error, "node \"" + node.id + "\": the reset command is longer than " +
                            std::to_string(kMaxValueBytes) + " bytes");
            return std::nullopt;
        }
        put("reset", command);
        ini.sections.push_back(std::move(section));
    }
    return settings::WriteIni(ini, error);
}

bool SaveDeviceDescription(const std::filesystem::path& path, std::span<const DeviceNode> nodes,
                           std::string* error) {
    // When the nodes are refused there is no text, and the save is not attempted.
    std::optional<std::string> text = WriteDeviceDescription(nodes, error);
    return text && SaveFileAtomically(path, *text, error);
}

}  // namespace brisquel::devices
