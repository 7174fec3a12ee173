// The job manager's binding on the real library: every name it binds is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobmanager/binding/CRondelineDLL.h"

namespace {

TEST(LibraryBinding, TheJobManagersBindingLoadsTheBuiltLibraryWithEveryName) {
    CRondelineDLL dll(RONDELINECTRL_FILE);
    ASSERT_TRUE(dll.IsLoaded()) << dll.LoadError();
    std::vector<std::string> unbound;
#define COLLECT_NULL(result, name, params, args) \
    if (dll.name == nullptr) unbound.push_back(#name);
    RONDELINECTRL_BOUND_EXPORTS(COLLECT_NULL)
#undef COLLECT_NULL
    EXPECT_EQ(unbound, std::vector<std::string>{});
}

}  // namespace
