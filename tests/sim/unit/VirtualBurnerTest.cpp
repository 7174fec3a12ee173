// The Linux kit on the virtual unit's burner: the tray the kit opens is the tray the robot
// puts discs into, and a burn writes the disc's own medium file.
#include "platform/burnkit/LinuxBurnKit.h"
#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

class VirtualBurnerTest : public UnitFixture {
protected:
    void SetUp() override {
        UnitFixture::SetUp();
        ASSERT_TRUE(kit_.Start());
        burnkit::KitError error;
        ASSERT_EQ(
            kit_.CreateDrive("stdio:" + Unit().BurnerMedium(0).string(), 4, nullptr, nullptr, drive_, error),
            burnkit::kExceptionNone)
            << error.text;
    }

    // Open, closed, and whether a disc shows.
    std::pair<bool, bool> Tray() {
        bool present = false, open = false;
        burnkit::KitError error;
        EXPECT_EQ(drive_->GetMediaTrayStatus(present, open, error), burnkit::kExceptionNone) << error.text;
        return {open, present};
    }

    std::int32_t Burn(const std::string& file, burnkit::KitError& error) {
        const burnkit::WriteEntry entry{file, nullptr};
        return drive_->DiscAtOnceFromFile(burnkit::DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0,
                                          0, 1, 5, error);
    }

    burnkit::LinuxBurnKit kit_;
    std::unique_ptr<burnkit::KitDrive> drive_;
};

TEST_F(VirtualBurnerTest, TheKitsTrayTakesTheRobotsDiscAndABurnWritesThatDisc) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    ASSERT_EQ(Unit().Request("fault read-only 1"), "{\"ok\":true}");
    const auto data = root_ / "data.bin";
    std::ofstream(data, std::ios::binary) << std::string(10000, 'x');
    burnkit::KitError error;

    ASSERT_EQ(drive_->Eject(error), burnkit::kExceptionNone) << error.text;
    EXPECT_EQ(Tray(), std::make_pair(true, false));
    EXPECT_EQ(Act(9) & RobotController::kStatusError, 0);
    ASSERT_EQ(drive_->Load(error), burnkit::kExceptionNone);
    EXPECT_EQ(Tray(), std::make_pair(false, true));
    burnkit::DiscInformation info;
    ASSERT_EQ(drive_->GetDiscInformation(info, error), burnkit::kExceptionNone);
    EXPECT_EQ(info.discStatus, burnkit::kDiscBlank);
    ASSERT_EQ(Burn(data.string(), error), burnkit::kExceptionNone) << error.text;

    // The burned disc leaves by the arm; the write-protected one comes in and its burn fails.
    EXPECT_NE(Act(29) & RobotController::kStatusError, 0);  // the tray is closed
    const std::uint8_t clear[1] = {0xDF};
    Robot().Receive(clear);
    ASSERT_EQ(drive_->Eject(error), burnkit::kExceptionNone);
    EXPECT_EQ(Act(29) & RobotController::kStatusError, 0);
    Act(35);
    const auto burned = Discs().Find(2);
    ASSERT_TRUE(burned);
    EXPECT_EQ(burned->place, Place::EjectRamp);
    EXPECT_EQ(ReadText(burned->medium).substr(0, 10000), std::string(10000, 'x'));

    Act(9);
    ASSERT_EQ(drive_->Load(error), burnkit::kExceptionNone);
    ASSERT_EQ(drive_->GetDiscInformation(info, error), burnkit::kExceptionNone);
    EXPECT_EQ(info.discStatus, burnkit::kDiscBlank);
    EXPECT_NE(Burn(data.string(), error), burnkit::kExceptionNone);
    EXPECT_NE(error.text.find("write-protected"), std::string::npos) << error.text;
    EXPECT_EQ(std::filesystem::file_size(Unit().BurnerMedium(0)), 0u);

    const std::string state = Unit().StateJson();
    EXPECT_NE(state.find("{\"fault\":\"read-only\",\"value\":1,\"fired\":true}"), std::string::npos) << state;
    EXPECT_NE(state.find("{\"id\":2,\"place\":\"ramp\",\"medium\":\"" + burned->medium.string() +
                         "\",\"mediumBytes\":" + std::to_string(std::filesystem::file_size(burned->medium))),
              std::string::npos)
        << state;
}

// Each spoiled blank shows in the burner as a drive shows such a disc: an unreadable one fails
// every read, a full one is closed with no room and takes no write, an appendable one is open
// with room after its earlier ISO 9660 session and takes a write there.
struct MediumCase {
    const char* fault;
    bool readable;
    std::uint8_t status;
    bool room;
    bool writable;
};

void PrintTo(const MediumCase& c, std::ostream* os) {
    *os << c.fault;
}

class VirtualBurnerMedium : public VirtualBurnerTest, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(VirtualBurnerMedium, ShowsAsADriveShowsIt) {
    const auto& c = GetParam();
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
    ASSERT_EQ(Unit().Request(std::string("fault ") + c.fault + " 1"), "{\"ok\":true}");
    burnkit::KitError error;
    ASSERT_EQ(drive_->Eject(error), burnkit::kExceptionNone) << error.text;
    Act(9);
    ASSERT_EQ(drive_->Load(error), burnkit::kExceptionNone) << error.text;

    burnkit::DiscInformation info;
    burnkit::TrackInformation next;
    EXPECT_EQ(drive_->GetDiscInformation(info, error) == burnkit::kExceptionNone, c.readable) << error.text;
    EXPECT_EQ(
        drive_->GetTrackInformation(burnkit::kNextWritableTrack, next, error) == burnkit::kExceptionNone,
        c.readable);
    if (!c.readable) {
        EXPECT_NE(error.text.find("cannot read"), std::string::npos) << error.text;
    }
    if (c.readable) {
        EXPECT_EQ(info.discStatus, c.status);
        EXPECT_EQ(next.freeBlocks > 0, c.room);
        // The earlier session is an ISO 9660 volume at the start of the disc.
        std::array<std::uint8_t, 2048> block{};
        const std::uint8_t read16[10] = {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};
        ASSERT_EQ(drive_->ExecuteGeneric(read16, block, burnkit::DataDirection::Read, error),
                  burnkit::kExceptionNone);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[1]), 5), "CD001");
    }
    const auto before = std::filesystem::file_size(Unit().BurnerMedium(0));
    const auto data = root_ / "data.bin";
    std::ofstream(data, std::ios::binary) << std::string(10000, 'y');
    EXPECT_EQ(Burn(data.string(), error) == burnkit::kExceptionNone, c.writable) << error.text;
    if (c.writable) {
        // The session starts at the next writable address, after the earlier one.
        const auto medium = ReadText(Unit().BurnerMedium(0));
        ASSERT_GE(medium.size(), std::size_t{next.nextWritableAddress} * 2048 + 10000);
        EXPECT_GE(std::uint64_t{next.nextWritableAddress} * 2048, before);
        EXPECT_EQ(medium.substr(std::size_t{next.nextWritableAddress} * 2048, 10000),
                  std::string(10000, 'y'));
    } else {
        EXPECT_EQ(std::filesystem::file_size(Unit().BurnerMedium(0)), before);
    }
    EXPECT_NE(
        Unit().StateJson().find(std::string("{\"fault\":\"") + c.fault + "\",\"value\":1,\"fired\":true}"),
        std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, VirtualBurnerMedium,
                         ::testing::Values(MediumCase{"unreadable", false, 0, false, false},
                                           MediumCase{"full", true, burnkit::kDiscComplete, false, false},
                                           MediumCase{"appendable", true, burnkit::kDiscAppendable, true,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.fault); });

}  // namespace
}  // namespace brisquel::sim::test
