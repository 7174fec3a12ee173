#pragma once

// The settings store: typed values in keys of a machine and a user hive (Key.h), and the
// INI text reader and writer that its files and the suite's other INI files use (IniFile.h).
#include "platform/settings/IniFile.h"
#include "platform/settings/Key.h"
#include "platform/settings/Value.h"
