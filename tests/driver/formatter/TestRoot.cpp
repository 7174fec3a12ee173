// Every test of this program runs below a temporary root, so the firmware-block setting is
// read from a fresh machine hive, never the real one.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/TempRoot.h"

namespace {
class RootEnvironment : public ::testing::Environment {
public:
    void SetUp() override { root_ = std::make_unique<brisquel::test::TempRoot>(); }
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<brisquel::test::TempRoot> root_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RootEnvironment);
}  // namespace
