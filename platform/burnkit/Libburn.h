#pragma once

// libburn puts its declarations in a C++ namespace of their own when compiled as C++, which
// makes its struct burn_source a different type from the one libisofs hands out for the same
// C object. Declared with C linkage in the global namespace, both libraries agree.
#define DOXYGEN
extern "C" {
#include <libburn/libburn.h>
}
#undef DOXYGEN
