// The command is typed by a user, the placeholder values come from a disc: whatever both
// hold, the program stays the typed one, a disc's text never adds or removes an argument,
// and a value lands in its argument exactly as the disc gave it.
#include "jobmanager/callbacks/AutoInsertCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using brisquel::jobmanager::DiscPlaceholders;
using brisquel::jobmanager::FillPlaceholders;
using brisquel::jobmanager::SplitAutoInsertCommand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is "<command>\0<disc text>".
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view command = input.substr(0, cut);
    const std::string discText(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));

    std::string error;
    const auto split = SplitAutoInsertCommand(command, &error);
    if (!split) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (split->program.empty() || split->program[0] != '/') std::abort();
    if (split->folder.empty() || split->folder.back() != '/' || !split->program.starts_with(split->folder))
        std::abort();

    DiscPlaceholders values;
    values.label = discText;
    values.artist = discText;
    values.title = discText + "__LABEL__";
    values.id = discText;
    values.drive = "/dev/sr0";
    values.trackName = discText;
    for (const std::string& argument : split->arguments) {
        const std::string filled = FillPlaceholders(argument, values);
        if (argument.find("__") == std::string::npos && filled != argument) std::abort();
    }
    if (FillPlaceholders("__LABEL__", values) != discText) std::abort();
    if (FillPlaceholders("__TITLE__", values) != discText + "__LABEL__") std::abort();
    if (FillPlaceholders("[__TRACKNAME__]", values) != "[" + discText + "]") std::abort();
    return 0;
}
