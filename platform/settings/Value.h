#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace brisquel::settings {

// The two hives of the store. Machine: brisquel::paths::MachineHiveFolder() (below
// $BRISQUEL_ROOT when set); User: brisquel::paths::UserHiveFolder() ($XDG_CONFIG_HOME).
enum class Hive { Machine, User };

// A typed value as the system keeps it: a 32-bit number (dword), raw bytes (binary) or a
// UTF-8 string (any byte but NUL, newlines and '=' included). The type survives a round trip.
using Value = std::variant<std::uint32_t, std::vector<std::uint8_t>, std::string>;

// The values of one key by name. Names are compared exactly (case matters).
using Values = std::map<std::string, Value>;

}  // namespace brisquel::settings
