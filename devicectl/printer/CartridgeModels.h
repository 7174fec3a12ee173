#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What the unit's printer reports about a cartridge type it knows: the short model text
// shown to the user, and the ink counters that measure its use.
namespace brisquel::devicectl {

struct CartridgeModel {
    std::uint32_t type = 0;
    std::string_view text;
    bool colour = false;
    // Names of the used-ink counters: cyan, magenta, yellow for a colour cartridge; black
    // alone (in the first place) for a black one.
    std::string_view counters[3];
};

// The four types the unit's printer reads levels for (colour 3 and 7, black 1 and 6).
std::optional<CartridgeModel> FindCartridgeModel(std::uint32_t type);

}  // namespace brisquel::devicectl
