/*
 * Prepares an external command in two steps. SplitAutoInsertCommand cuts the typed text into a
 * program, its arguments and a folder; FillPlaceholders then puts a disc's values into one
 * argument at a time. Splitting has to come first, so that blanks or quotes in a value cannot
 * create new words.
 */
#include "jobmanager/callbacks/AutoInsertCommand.h"

#include <array>

namespace brisquel::jobmanager {

std::optional<AutoInsertCommand> SplitAutoInsertCommand(std::string_view command, std::string* error) {
    auto fail = [error](const char* reason) {
        if (error) *error = reason;
        return std::nullopt;
    };
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word: "" becomes an empty argument, while a run of blanks
    // adds nothing.
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote != 0) {
            // Only the same kind of quote closes the part, so "it's" keeps its apostrophe.
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) return fail("the command has an unclosed quote");
    if (inWord) words.push_back(std::move(word));
    if (words.empty()) return fail("the command is empty");
    // The first word can be empty when the command starts with "".
    if (words[0].empty() || words[0][0] != '/') return fail("the program must be given by its absolute path");

    AutoInsertCommand result;
    result.program = std::move(words[0]);
    result.arguments.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
    // Read from result.program because words[0] has been moved from. /opt/tools/check gives
    // /opt/tools/, and /check gives /.
    result.folder = result.program.substr(0, result.program.rfind('/') + 1);
    return result;
}

std::string FillPlaceholders(std::string_view argument, const DiscPlaceholders& values) {
    const std::array<std::pair<std::string_view, std::string>, 8> fixed = {{
        {"__SERIAL__", std::to_string(values.serial)},
        {"__DRIVE__", values.drive},
        {"__LABEL__", values.label},
        {"__SIZE__", std::to_string(values.sizeBytes)},
        {"__ID__", values.id},
        {"__ARTIST__", values.artist},
        {"__TITLE__", values.title},
        {"__TRACKCOUNT__", std::to_string(values.trackCount)},
    }};
    constexpr std::string_view kTrackName = "__TRACKNAME__";

    std::string out;
    std::size_t at = 0;
    while (at < argument.size()) {
        const std::string_view rest = argument.substr(at);
        bool replaced = false;
        if (rest.starts_with("__")) {
            for (const auto& [name, value] : fixed) {
                if (rest.starts_with(name)) {
                    out += value;
                    at += name.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced && values.trackName && rest.starts_with(kTrackName)) {
                out += *values.trackName;
                at += kTrackName.size();
                replaced = true;
            }
        }
        // Advances one character, not two, so a match may start at the next underscore: ___ID__
        // keeps its first underscore and then fills __ID__.
        if (!replaced) out += argument[at++];
    }
    return out;
}

}  // namespace brisquel::jobmanager
