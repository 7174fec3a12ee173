// Feeds arbitrary bytes to the units file reader. Besides not crashing, every model it keeps
// must be one the start-up can use: a well-formed printer identifier, 0 to 4 burners, at most
// 32 models.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devicectl/hardware/UnitModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const auto table = rondelinectrl::ParseUnitModels(text, &warnings);
    if (table.models.size() > rondelinectrl::UnitModelTable::kMaxModels) std::abort();
    for (const auto& model : table.models) {
        const std::string& id = model.printerHardwareId;
        if (id.size() != 21 || !id.starts_with("USB\\VID_") || id.substr(12, 5) != "&PID_") std::abort();
        if (model.burners < 0 || model.burners > 4) std::abort();
        if (table.Find(id) == nullptr) std::abort();
    }
    return 0;
}
