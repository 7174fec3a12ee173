#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "sim/unit/VirtualUnit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::sim::test {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A virtual unit in this process on a manual clock; actions end when the test says so.
class UnitFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kActionMs = 10;
    using Place = VirtualUnit::Place;

    explicit UnitFixture(bool servePorts = false) : servePorts_(servePorts) {}

    void SetUp() override {
        unit_ = std::make_unique<VirtualUnit>(
            VirtualUnit::Options{.folder = root_ / "unit", .burners = 1, .actionMs = kActionMs}, clock_);
        std::string error;
        ASSERT_TRUE(unit_->Start(servePorts_, &error)) << error;
    }

    // Sends an action byte as the PC does and lets it run to its end; the status word after it.
    std::uint16_t Act(std::uint8_t action) {
        const std::uint8_t byte[1] = {action};
        const auto ack = unit_->Robot().Receive(byte);
        EXPECT_EQ(ack, std::vector<std::uint8_t>{0xA5}) << "action " << int{action};
        clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
        return unit_->Robot().Status();
    }

    VirtualUnit& Unit() { return *unit_; }
    DiscModel& Discs() { return unit_->Discs(); }
    RobotController& Robot() { return unit_->Robot(); }

    brisquel::test::TempRoot root_;
    ManualClock clock_;
    bool servePorts_;
    std::unique_ptr<VirtualUnit> unit_;
};

}  // namespace brisquel::sim::test
