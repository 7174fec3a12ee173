/*
 * Finds a cartridge type in a small fixed table and returns a copy of its row.
 */
#include "devicectl/printer/CartridgeModels.h"

#include <array>

namespace brisquel::devicectl {
namespace {

constexpr std::array<CartridgeModel, 4> kModels = {{
    {3, "Colour", true, {"LevelC", "LevelM", "LevelY"}},
    {7, "Colour 0", true, {"LevelC0", "LevelM0", "LevelY0"}},
    {1, "Black", false, {"LevelK", {}, {}}},
    {6, "Black 0", false, {"LevelK0", {}, {}}},
}};

}  // namespace

std::optional<CartridgeModel> FindCartridgeModel(std::uint32_t type) {
    for (const CartridgeModel& model : kModels) {
        if (model.type == type) return model;
    }
    // A type outside the table, 0 included, has no model, so GetInkLevels skips its slot.
    return std::nullopt;
}

}  // namespace brisquel::devicectl
