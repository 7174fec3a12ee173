#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisquel::jobmanager {

// An auto-insert job's external command, as the user typed it: the program and its
// arguments. Run with an argument vector, never through a shell.
struct AutoInsertCommand {
    std::string program;  // absolute path
    std::vector<std::string> arguments;
    std::string folder;  // the program's folder, its working folder
};

// Splits the typed command into words: blanks and tabs separate words; a double- or
// single-quoted part keeps its blanks and loses its quotes ("/opt/my tools/check" or
// 'a b'); quotes inside a word join with it (x"y z" is one word xy z). Backslashes are
// plain characters. Nothing else is interpreted. Nothing (with a reason in *error) for an
// empty command, an unclosed quote, or a first word that is not an absolute path.
std::optional<AutoInsertCommand> SplitAutoInsertCommand(std::string_view command,
                                                        std::string* error = nullptr);

// The values of a disc that replace the placeholders of the arguments.
struct DiscPlaceholders {
    std::uint32_t serial = 0;              // "__SERIAL__", decimal
    std::string drive;                     // "__DRIVE__", the drive's device path
    std::string label;                     // "__LABEL__", the volume label
    std::uint64_t sizeBytes = 0;           // "__SIZE__", decimal
    std::string id;                        // "__ID__", the time-stamp text
    std::string artist;                    // "__ARTIST__", CD-Text
    std::string title;                     // "__TITLE__", CD-Text
    std::int32_t trackCount = 0;           // "__TRACKCOUNT__", decimal
    std::optional<std::string> trackName;  // "__TRACKNAME__"; left as typed when absent
};

// Replaces every placeholder inside one argument, in one pass from left to right: an
// inserted value is never searched again, so a label or a CD-Text that holds a placeholder
// (or blanks, or quotes) stays exactly what the disc said, inside this one argument.
std::string FillPlaceholders(std::string_view argument, const DiscPlaceholders& values);

}  // namespace brisquel::jobmanager
