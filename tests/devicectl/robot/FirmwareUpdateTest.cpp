/*
 * Runs the handler's firmware update against a simulated controller and checks what reached the
 * flash, what the callback was told and which result and error text came back. A Firmware builds
 * the images in memory and lends them to a SimUnit, whose handler plays the whole transfer:
 * utility load, erase, write, verify. The parameterised suites vary the loader's identity and the
 * one reply that is spoiled. A Firmware must be declared before its SimUnit, because the services
 * hold only a pointer to the images.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "tests/devicectl/robot/RobotFixture.h"
#include "tools/mkrobotimage/MemoryFirmwareImages.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace {

using namespace rondelinectrl;
using brisquel::sim::RobotController;
using brisquel::tools::RobotImageSection;
using brisquel::tools::SyntheticCode;
using robottest::Event;
using robottest::SimUnit;
using Step = RobotController::LoaderStep;

using MemoryImages = brisquel::tools::MemoryFirmwareImages;

// A program of 20 blocks with block 5 left erased, and both loader utilities.
struct Firmware {
    std::vector<std::uint8_t> code = SyntheticCode(20 * 128, 3);
    std::vector<std::uint8_t> utilityP = SyntheticCode(1920, 11);
    std::vector<std::uint8_t> utilityPlain = SyntheticCode(1920, 12);
    MemoryImages images;

    Firmware() {
        // Block 5 covers bytes 640 to 767. It has to be filled before the image is written, since
        // the image is built from the present contents of code.
        std::fill(code.begin() + 5 * 128, code.begin() + 6 * 128, 0xFF);
        images.images[16000] = brisquel::tools::WriteRobotImage({RobotImageSection{".text", 0x400, code}});
        // Both utilities load at 0xF780 and differ only in content, so comparing the RAM shows
        // which image was picked: 16001 for identity 6, 16002 for identity 4.
        images.images[16001] =
            brisquel::tools::WriteRobotImage({RobotImageSection{".util", 0xF780, utilityP}});
        images.images[16002] =
            brisquel::tools::WriteRobotImage({RobotImageSection{".util", 0xF780, utilityPlain}});
    }
    HandlerServices Services() {
        HandlerServices services;
        services.images = &images;
        return services;
    }
};

std::vector<std::uint32_t> Progress(robottest::Recorder& recorder) {
    std::vector<std::uint32_t> values;
    for (const auto& e : recorder.OfKind(RobotEventKind::Startup))
        if (e.code == StartupCode::STARTUP_UPDATEPROGRESS) values.push_back(e.value);
    return values;
}

struct IdentityCase {
    int identity;
    bool echoes;
};

// GoogleTest finds this overload by the argument's namespace and uses it to print a failing
// parameter.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << "identity " << c.identity;
}

class FirmwareUpdate : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(FirmwareUpdate, WritesTheSimulatedFlashAndReportsProgress) {
    Firmware firmware;
    SimUnit unit(firmware.Services());
    unit.robot.SetLoaderIdentity(GetParam().identity, GetParam().echoes);
    unit.handler->SetCallback(unit.recorder.Record(), 0);
    EXPECT_EQ(unit.handler->UpdateFirmware(), 0u);
    EXPECT_FALSE(unit.handler->IsError());

    const auto flash = unit.robot.Flash();
    // Offset 0 of the simulated flash stands for the section's address 0x400. Block 5 is compared
    // too and must read 0xFF without having been sent.
    EXPECT_TRUE(std::equal(firmware.code.begin(), firmware.code.end(), flash.begin()));
    const auto& utility = GetParam().identity == 6 ? firmware.utilityP : firmware.utilityPlain;
    EXPECT_EQ(unit.robot.UtilityRam(), utility);
    EXPECT_EQ(unit.robot.BlockWrites(), 19);  // the erased block is not sent
    EXPECT_EQ(unit.handler->Link().EchoMode(), GetParam().echoes);

    const auto progress = Progress(unit.recorder);
    // Utility: offsets 0, 128, ... 1792 of 1920.
    const std::vector<std::uint32_t> utilitySteps{0, 6, 13, 20, 26, 33, 40, 46, 53, 60, 66, 73, 80, 86, 93};
    // The expected steps are offsets as truncated percentages: 128 of 1920 gives 6, 1792 gives 93.
    // The length is asserted first because std::equal is given no end for its second range.
    ASSERT_GT(progress.size(), utilitySteps.size());
    EXPECT_TRUE(std::equal(utilitySteps.begin(), utilitySteps.end(), progress.begin()));
    const std::vector<std::uint32_t> erase = GetParam().identity == 6
                                                 ? std::vector<std::uint32_t>{16, 32, 48, 64, 80, 96, 100}
                                                 : std::vector<std::uint32_t>{20, 40, 60, 80, 100};
    EXPECT_TRUE(std::equal(erase.begin(), erase.end(), progress.begin() + 15));
    // Write and verify: 20 blocks each, 0 to 100.
    ASSERT_EQ(progress.size(), 15 + erase.size() + 40);
    // For identity 6 the write phase starts at 15 + 7 = 22 and the verify phase at 42, 62 reports
    // in all. The erased block still counts in the progress: 20 write reports for 19 blocks sent.
    const std::size_t write = 15 + erase.size();
    EXPECT_EQ(progress[write], 0u);
    EXPECT_EQ(progress[write + 19], 100u);
    EXPECT_EQ(progress[write + 20], 0u);
    EXPECT_EQ(progress.back(), 100u);
    for (const auto& e : unit.recorder.Events()) EXPECT_EQ(e.kind, RobotEventKind::Startup);
}

INSTANTIATE_TEST_SUITE_P(Loaders, FirmwareUpdate,
                         ::testing::Values(IdentityCase{6, true}, IdentityCase{4, false}),
                         [](const auto& info) {
                             return std::string(info.param.identity == 6 ? "echoing_p" : "plain");
                         });

TEST(FirmwareUpdate, CancelAtTheFirstEraseProgressLeavesTheLoaderRunning) {
    Firmware firmware;
    SimUnit unit(firmware.Services());
    unit.handler->SetCallback(unit.recorder.Record(), 0);
    // Answer 0 stops the update and 1 lets it go on. No utility percentage is 16 (they run 0, 6,
    // 13, 20 and on), so the first match is the first erase report.
    unit.recorder.SetAnswer([](const Event& e) -> std::uint32_t { return e.value == 16 ? 0 : 1; });
    EXPECT_EQ(unit.handler->UpdateFirmware(), 0x900u);
    EXPECT_EQ(unit.handler->GetLastError(), 0x40000000u);
    EXPECT_EQ(unit.handler->GetLastErrorText(), "");
    // The cancel takes effect after one erase and before any block is written, with the port still
    // at 115200 baud.
    EXPECT_EQ(unit.robot.EraseCount(), 1);
    EXPECT_EQ(unit.robot.BlockWrites(), 0);
    EXPECT_EQ(unit.port->BaudRate(), 115200u);
}

// One spoiled reply and the outcome it must give. The index counts from zero within the step, so
// EraseBlock 5 yields the text ERASE BLOCK6 and LoadInvite 1 is the second load invitation.
struct SpoilCase {
    const char* name;
    Step step;
    std::uint32_t index;
    RobotController::Spoil how;
    std::uint32_t result;
    std::string text;
};

void PrintTo(const SpoilCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareFault : public ::testing::TestWithParam<SpoilCase> {};

TEST_P(FirmwareFault, GivesTheStepsResultAndText) {
    const auto& c = GetParam();
    Firmware firmware;
    SimUnit unit(firmware.Services());
    // The reply is spoiled once only, which lets the second update in this test succeed on the
    // same unit.
    unit.robot.SpoilLoaderReply(c.step, c.index, c.how);
    EXPECT_EQ(unit.handler->UpdateFirmware(), c.result);
    EXPECT_TRUE(unit.handler->IsError());
    EXPECT_EQ(unit.handler->GetLastError(), 0x130000u);
    std::string text = c.text;
    // This text depends on the utility's content, so it is built here: index 5 gives address f785,
    // and a byte 3c altered to its complement prints as (3c:c3). Without the cast the complement
    // would be a negative int and print as ffffffc3.
    if (c.step == Step::UtilityEcho) {
        char buffer[80];
        const std::uint8_t expected = firmware.utilityP[c.index];
        std::snprintf(buffer, sizeof buffer, "Connection lost to printer: VERIFYLOAD %x(%2.2x:%2.2x)\r\n",
                      0xF780 + c.index, expected, static_cast<std::uint8_t>(~expected));
        text = buffer;
    }
    EXPECT_EQ(unit.handler->GetLastErrorText(), text);
    // A failed update does not block the next one.
    EXPECT_EQ(unit.handler->UpdateFirmware(), 0u);
    EXPECT_EQ(unit.handler->GetLastError(), 0u);
    EXPECT_EQ(unit.handler->GetLastErrorText(), "");
}

const auto kAlter = RobotController::Spoil::Alter;

// The results group by phase: 0x500 loading the utility, 0x600 erasing, 0x700 writing, 0x800
// verifying. Index 130 lies beyond the 128 bytes of one block, and the text names the same running
// count; the verify text is hexadecimal, so 200 appears as c8. The last row leaves the reply out
// instead of altering it and so ends in a time-out.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirmwareFault,
    ::testing::Values(SpoilCase{"load_invite", Step::LoadInvite, 0, kAlter, 0x500,
                                "Connection lost to printer: LOAD CMD\r\n"},
                      SpoilCase{"check_invite", Step::CheckInvite, 0, kAlter, 0x500,
                                "Connection lost to printer: VERIFYLOAD CMD\r\n"},
                      SpoilCase{"utility_echo", Step::UtilityEcho, 5, kAlter, 0x500, ""},
                      SpoilCase{"start_invite", Step::LoadInvite, 1, kAlter, 0x500,
                                "Connection lost to printer: LOAD CMD\r\n"},
                      SpoilCase{"erase_start", Step::EraseStart, 0, kAlter, 0x600,
                                "Connection lost to printer: ERASE START\r\n"},
                      SpoilCase{"erase_block1", Step::EraseBlock, 0, kAlter, 0x600,
                                "Connection lost to printer: ERASE BLOCK1\r\n"},
                      SpoilCase{"erase_block6", Step::EraseBlock, 5, kAlter, 0x600,
                                "Connection lost to printer: ERASE BLOCK6\r\n"},
                      SpoilCase{"write_func", Step::WriteFunc, 0, kAlter, 0x700,
                                "Connection lost to printer: WRITE FUNC\r\n"},
                      SpoilCase{"address_low", Step::AddressLow, 0, kAlter, 0x700,
                                "Connection lost to printer: WRITE ADDRESS LOW\r\n"},
                      SpoilCase{"address_high", Step::AddressHigh, 0, kAlter, 0x700,
                                "Connection lost to printer: WRITE ADDRESS HIGH\r\n"},
                      SpoilCase{"write_data", Step::WriteData, 130, kAlter, 0x700,
                                "Connection lost to printer: WRITEDATA 130\r\n"},
                      SpoilCase{"verify", Step::VerifyData, 200, kAlter, 0x800, "Error Verifying: c8\r\n"},
                      SpoilCase{"silent_loader", Step::LoadInvite, 0, RobotController::Spoil::Omit, 0x500,
                                "Error connecting to printer:\r\n" + std::string(std::strerror(ETIMEDOUT))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareUpdate, ResultsBeforeTheTransfer) {
    {
        Firmware firmware;
        // Without a program image there is nothing to install: that counts as success and must not
        // open the port.
        firmware.images.images.erase(16000);
        SimUnit unit(firmware.Services());
        EXPECT_EQ(unit.handler->UpdateFirmware(), 0u);
        EXPECT_EQ(unit.port->OpenCount(), 0);  // the unit is not touched
    }
    {
        Firmware firmware;
        SimUnit unit(firmware.Services());
        unit.robot.SetSilent(true);
        EXPECT_EQ(unit.handler->UpdateFirmware(), 0x100u);
    }
    {
        Firmware firmware;
        // Only the utility for identity 4 is removed, so the loader has to report 4 for the lookup
        // to miss.
        firmware.images.images.erase(16002);
        SimUnit unit(firmware.Services());
        unit.robot.SetLoaderIdentity(4, false);
        EXPECT_EQ(unit.handler->UpdateFirmware(), 0x200u);
    }
}

TEST(FirmwareUpdate, RequestOnAnUpToDateControllerOnlyVerifies) {
    Firmware firmware;
    SimUnit unit(firmware.Services());
    ASSERT_EQ(unit.handler->UpdateFirmware(), 0u);
    const int writes = unit.robot.BlockWrites();
    EXPECT_EQ(unit.handler->VerifyFirmware(), 0u);
    // The first update had no callback, so the recorder sees this call alone. With the flash
    // already matching, the start is reported but neither completion nor close.
    EXPECT_EQ(unit.handler->RunFirmwareUpdate(unit.recorder.Record()), 0u);
    EXPECT_EQ(unit.robot.BlockWrites(), writes);
    std::vector<std::uint32_t> codes;
    for (const auto& e : unit.recorder.OfKind(RobotEventKind::Startup))
        if (e.code != StartupCode::STARTUP_UPDATEPROGRESS) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{StartupCode::STARTUP_START}));
}

TEST(FirmwareUpdate, RequestOnAnOutdatedControllerUpdatesAndCloses) {
    Firmware firmware;
    SimUnit unit(firmware.Services());
    EXPECT_EQ(unit.handler->RunFirmwareUpdate(unit.recorder.Record()), 0u);
    std::vector<std::uint32_t> codes;
    for (const auto& e : unit.recorder.OfKind(RobotEventKind::Startup))
        if (e.code != StartupCode::STARTUP_UPDATEPROGRESS) codes.push_back(e.code);
    EXPECT_EQ(codes,
              (std::vector<std::uint32_t>{StartupCode::STARTUP_START, StartupCode::STARTUP_UPDATECOMPLETE,
                                          StartupCode::STARTUP_CLOSE}));
    EXPECT_EQ(unit.handler->VerifyFirmware(), 0u);
}

TEST(FirmwareUpdate, PercentOfIndexAndCount) {
    SimUnit unit;
    struct Case {
        std::uint32_t index, count, percent;
    };
    for (const auto& c : {Case{0, 0, 0}, Case{0, 1, 100}, Case{0, 20, 0}, Case{10, 21, 50}, Case{19, 20, 100},
                          Case{20, 20, 100}, Case{16, 100, 16}, Case{60, 100, 60}}) {
        // The percentages fit index * 100 / (count - 1), truncated and capped at 100: 10 of 21 is
        // 1000 / 20 = 50, and 20 of 20 is cut down from 105. A count of 1 gives 100, a count of 0
        // gives 0. With no callback set the call returns 1, the answer that continues.
        EXPECT_EQ(unit.handler->UpdatePercent(c.index, c.count), 1u);
        EXPECT_EQ(unit.handler->UpdatePercentValue(), c.percent) << c.index << "/" << c.count;
    }
}

}  // namespace
