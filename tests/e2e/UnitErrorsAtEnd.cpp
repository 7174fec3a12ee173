// Every run on the virtual unit ends with each unit's list of errors empty: a byte the printer
// read outside any packet, a move into a closed tray, a disc dropped onto a disc. The rig
// reads the lists as it stops, so every test of this program checks them.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/VirtualUnitRig.h"

namespace brisquel::test {
namespace {

void FailOnUnitErrors(const std::string& unit, const std::string& errors) {
    ADD_FAILURE() << "the virtual unit of " << unit << " ended the run with errors: " << errors;
}

[[maybe_unused]] const bool kChecked = [] {
    VirtualUnitRig::SetEndCheck(&FailOnUnitErrors);
    return true;
}();

}  // namespace
}  // namespace brisquel::test
