// Feeds bytes to the desktop-entry reader and its Exec line: as a whole entry, and as an
// Exec line alone. Checks that every command made has a program and that a line without
// field codes runs exactly as it splits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jobmanager/controls/DesktopEntry.h"

namespace {

using namespace brisquel::controls;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::string paths[] = {"/music/a b \"c\" $d.wav", "/x"};

void Expand(const DesktopEntry& entry) {
    if (const auto commands = ExpandExec(entry, paths))
        for (const auto& command : *commands) Check(!command.empty());
    SplitExec(entry.exec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = ParseDesktopEntry(text)) Expand(*entry);
    DesktopEntry line;
    line.name = "n";
    line.exec = std::string(text);
    Expand(line);
    // A line without field codes runs as it splits, whatever paths are given.
    if (text.find('%') == std::string_view::npos)
        if (const auto split = SplitExec(text)) {
            const auto commands = ExpandExec(line, paths);
            Check(commands && commands->size() == 1 && commands->front() == *split);
        }
    return 0;
}
