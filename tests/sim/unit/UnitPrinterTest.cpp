// The virtual unit's printer: a stream made by qovas-print, written to the printer socket,
// waits for its disc; the print action prints it onto the disc on the printer tray, and the
// picture kept with the disc is the one prn-dump draws of the same stream.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <future>
#include <thread>

#include "driver/plugins/common/StatusPackets.h"
#include "sim/printer/status/StatusReports.h"
#include "tests/sim/printer/socket/HostConnection.h"
#include "tests/sim/unit/UnitFixture.h"
#include "tools/qovas-print/Png_Image.h"

// Follows a label from a PNG through qovas-print's stream to the picture on a disc. The fixture
// builds the stream once per test; the tests send it through the printer socket, or hand it to the
// unit directly where the timing must be controlled. Socket bytes are taken in apart from the
// test's thread, so tests poll JobsHeld in real time before they go on, while robot actions end
// when Act moves the manual clock. Each print needs a disc on the printer tray first, so Act(3)
// comes before the print action, 1 or 40.
extern char** environ;

namespace brisquel::sim::test {
namespace {

namespace items = brisquel::driver::items;

// Runs a tool with its standard output thrown away; its exit status.
int RunTool(const std::vector<std::string>& args) {
    // The pointers lead into args, which outlives the call, and the list must end in a null
    // pointer. posix_spawn does not search PATH, so callers give the tool's full path.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno. A tool that cannot start and one
    // killed by a signal both give -1, so neither passes for the 0 that callers ask for.
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UnitPrinterTest : public UnitFixture {
protected:
    // The ports must be served here, as HostConnection connects to the unit's printer socket.
    UnitPrinterTest() : UnitFixture(true) {}

    void SetUp() override {
        UnitFixture::SetUp();
        // A small label: three colour bands.
        Rgb_Picture picture;
        picture.width = 120;
        picture.height = 90;
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                // The row picks the band: y = 45 gives 45 / 30 = 1, the second colour. The height
                // must not go above 90, or the index leaves the table.
                const std::uint8_t band[3][3] = {{0, 160, 230}, {230, 40, 120}, {40, 40, 40}};
                picture.rgb.insert(picture.rgb.end(), band[y / 30], band[y / 30] + 3);
            }
        std::string error;
        ASSERT_TRUE(Write_Png((root_ / "label.png").string(), picture, &error)) << error;
        const auto tables = brisquel::test::BuildDir() / "share/brisquel/clr1.ctb";
        ASSERT_EQ(RunTool({(brisquel::test::BuildDir() / "bin/qovas-print").string(),
                           (root_ / "label.png").string(), stream_.string(), "--tables", tables.string()}),
                  0);
        stream_bytes_ = ReadText(stream_);
        ASSERT_FALSE(stream_bytes_.empty());
    }

    // A failed ASSERT in here leaves only this helper; the test body goes on to its next check.
    void SendJob(HostConnection& host) {
        ASSERT_TRUE(host.Write(
            std::span(reinterpret_cast<const std::uint8_t*>(stream_bytes_.data()), stream_bytes_.size())));
    }

    // Waits up to 500 x 10 ms = 5 s of real time for exactly this count; with two jobs held,
    // waiting for one fails.
    bool WaitForHeldJobs(int count) {
        for (int i = 0; i < 500; ++i) {
            if (Unit().JobsHeld() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Gives an empty vector when the write fails or no single packet comes back, so the caller's
    // check of the reply fails. It takes the next packet on the connection, so a report left
    // unread would be mistaken for the answer.
    std::vector<std::uint8_t> Exchange(HostConnection& host, const driver::BidiPacket& packet) {
        if (!host.Write(packet.bytes())) return {};
        const auto replies = host.ReadPackets(1);
        return replies && replies->size() == 1 ? replies->front() : std::vector<std::uint8_t>{};
    }

    std::filesystem::path stream_ = root_ / "label.prn";
    std::string stream_bytes_;
};

TEST_F(UnitPrinterTest, AHeldJobPrintsOntoTheDiscOnThePrinterTray) {
    HostConnection host(Unit().PrinterSocketPath());
    ASSERT_TRUE(host.Connected());
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
    // The bit must be clear before the job is sent, or its being set afterwards would prove
    // nothing.
    EXPECT_EQ(Robot().Status() & RobotController::kStatusPrintHeld, 0);
    SendJob(host);
    ASSERT_TRUE(WaitForHeldJobs(1));
    EXPECT_NE(Robot().Status() & RobotController::kStatusPrintHeld, 0);
    EXPECT_TRUE(driver::IsJobActiveReply(Exchange(host, driver::JobStatusQueryPacket())));

    const std::uint32_t blackBefore = Unit().Printer().ItemValue(items::kInkBlack);
    const std::uint32_t cyanBefore = Unit().Printer().ItemValue(items::kInkColour);
    Act(3);
    EXPECT_EQ(Act(1) & RobotController::kStatusPrintHeld, 0);
    // The print used ink: the cartridges' counters grew.
    EXPECT_GT(Unit().Printer().ItemValue(items::kInkBlack), blackBefore);
    EXPECT_GT(Unit().Printer().ItemValue(items::kInkColour), cyanBefore);
    const auto disc = Discs().Find(1);
    ASSERT_TRUE(disc);
    ASSERT_FALSE(disc->picture.empty());
    EXPECT_TRUE(driver::IsJobDoneReply(Exchange(host, driver::JobStatusQueryPacket())));

    ASSERT_EQ(RunTool({(brisquel::test::BuildDir() / "bin/prn-dump").string(), stream_.string(), "--png",
                       (root_ / "reference.png").string()}),
              0);
    const std::string picture = ReadText(disc->picture);
    // ReadText gives an empty string for a file it cannot open, so without this check two missing
    // pictures would compare equal.
    EXPECT_GT(picture.size(), 100u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the bytes of two
    // PNG files.
    EXPECT_TRUE(picture == ReadText(root_ / "reference.png")) << "the stored picture differs from prn-dump's";
    EXPECT_TRUE(Unit().Errors().empty()) << Unit().Errors().front();
    EXPECT_NE(Unit().StateJson().find("\"picture\":\"" + disc->picture.string() + "\""), std::string::npos);
}

TEST_F(UnitPrinterTest, AJamOnDiscNIsReportedWhileItPrints) {
    HostConnection host(Unit().PrinterSocketPath());
    ASSERT_TRUE(host.Connected());
    // Exchange also takes the reply to this packet off the connection, which leaves the jam report
    // as the next one to read at the end.
    Exchange(host, driver::StatusReportingPacket(true));
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    // The 1 is the number of the disc, not a count of prints: disc 2 lies on top and prints first,
    // undisturbed.
    ASSERT_EQ(Unit().Request("fault jam 1"), "{\"ok\":true}");

    // Disc 2 prints; disc 1 jams and stays unprinted.
    for (int disc : {2, 1}) {
        SendJob(host);
        ASSERT_TRUE(WaitForHeldJobs(1));
        Act(3);
        // Action 40 prints and clears the tray, so the next Act(3) does not drop disc 1 onto disc
        // 2.
        Act(disc == 2 ? 40 : 1);
        EXPECT_EQ(Discs().Find(disc)->picture.empty(), disc == 1);
    }
    // No query was sent for this packet: the printer reports the jam by itself once status
    // reporting is on.
    const auto report = host.ReadPackets(1);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->size(), 1u);
    EXPECT_EQ(report->front(), StatusReportPacket(StatusReport::PaperJam));
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"jam\",\"value\":1,\"fired\":true}"), std::string::npos);
}

// Jobs that come back to back are held from their last byte and decode side by side; each
// prints, in the order it came, the picture of its own stream.
TEST_F(UnitPrinterTest, JobsSentBackToBackPrintInTheirOrderEachItsOwnPicture) {
    Rgb_Picture picture;
    picture.width = 100;
    picture.height = 100;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // A gradient, unlike the bands of the first label, so swapped pictures would be
            // noticed. The largest value is 2 x 99 = 198, which fits a byte.
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(2 * x), 30,
                                         static_cast<std::uint8_t>(2 * y)};
            picture.rgb.insert(picture.rgb.end(), rgb, rgb + 3);
        }
    std::string error;
    ASSERT_TRUE(Write_Png((root_ / "second.png").string(), picture, &error)) << error;
    const auto bin = brisquel::test::BuildDir() / "bin";
    const auto second = root_ / "second.prn";
    ASSERT_EQ(RunTool({(bin / "qovas-print").string(), (root_ / "second.png").string(), second.string(),
                       "--tables", (brisquel::test::BuildDir() / "share/brisquel/clr1.ctb").string()}),
              0);
    const std::string secondBytes = ReadText(second);

    HostConnection host(Unit().PrinterSocketPath());
    ASSERT_TRUE(host.Connected());
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    SendJob(host);
    ASSERT_TRUE(
        host.Write(std::span(reinterpret_cast<const std::uint8_t*>(secondBytes.data()), secondBytes.size())));
    // Both jobs must be held before the first print, so that the order in which they are taken is
    // really put to the test.
    ASSERT_TRUE(WaitForHeldJobs(2));
    // Disc 2 lies on top: it takes the first job, disc 1 the second.
    for (const auto& [disc, stream] : {std::pair{2, stream_}, std::pair{1, second}}) {
        Act(3);
        Act(40);
        const auto reference = root_ / ("reference" + std::to_string(disc) + ".png");
        ASSERT_EQ(RunTool({(bin / "prn-dump").string(), stream.string(), "--png", reference.string()}), 0);
        ASSERT_TRUE(Discs().Find(disc));
        ASSERT_FALSE(Discs().Find(disc)->picture.empty()) << "disc " << disc;
        EXPECT_TRUE(ReadText(Discs().Find(disc)->picture) == ReadText(reference)) << "disc " << disc;
    }
    EXPECT_EQ(Unit().JobsHeld(), 0);
    EXPECT_TRUE(Unit().Errors().empty()) << Unit().Errors().front();
}

// A job that arrives while the print of the one before still waits for its decode keeps the
// printer's answer at "active" and the robot's print-held bit: the printer holds it.
TEST_F(UnitPrinterTest, AJobArrivingWhileThePrintBeforeItDecodesIsStillHeld) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> decodes{0};
    // The fixture's unit is destroyed before its successor is built, as both use the same folder;
    // a plain assignment would have them alive together for a while.
    unit_.reset();
    unit_ = std::make_unique<VirtualUnit>(VirtualUnit::Options{.folder = root_ / "unit",
                                                               .burners = 1,
                                                               .actionMs = kActionMs,
                                                               .beforeDecode =
                                                                   [&] {
                                                                       // Only the first decode stops at the gate; the
                                                                       // second job's decode runs through. The counter is
                                                                       // atomic because decodes may run on different
                                                                       // threads.
                                                                       if (decodes++ == 0) gate.wait();
                                                                   }},
                                          clock_);
    // No ports are served here: the test plays the port itself with ReceiveCommand and
    // ReceiveJobEnd, and so decides when each job arrives.
    ASSERT_TRUE(Unit().Start(false));
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(stream_bytes_.data()), stream_bytes_.size());
    Unit().ReceiveCommand(bytes);
    Unit().ReceiveJobEnd();
    Act(3);
    // The print takes the first job and waits for its decode; the second job comes meanwhile.
    auto print = std::async(std::launch::async, [&] { return Act(1); });
    // A count of 0 shows that the print has taken the first job although its decode is still
    // blocked. These waits are EXPECTs on purpose of the flow: returning early would destroy the
    // std::async futures, which wait for their tasks, before the gate is opened.
    EXPECT_TRUE(WaitForHeldJobs(0));
    // The port's thread: it holds the job, then waits for the robot, busy with the print.
    auto second = std::async(std::launch::async, [&] {
        Unit().ReceiveCommand(bytes);
        Unit().ReceiveJobEnd();
    });
    EXPECT_TRUE(WaitForHeldJobs(1));
    release.set_value();
    // Both tasks are finished before the state is looked at, so the checks below see a unit at
    // rest.
    print.get();
    second.get();
    Unit().Pump();

    EXPECT_EQ(Unit().JobsHeld(), 1);
    EXPECT_NE(Robot().Status() & RobotController::kStatusPrintHeld, 0);
    Unit().Printer().Write(driver::JobStatusQueryPacket().bytes());
    const auto reply = Unit().Printer().Read();
    EXPECT_TRUE(driver::IsJobActiveReply(reply)) << reply.size() << " bytes";
    ASSERT_TRUE(Discs().Find(2));
    // Disc 2 got the first job's picture, so the job still held is the second.
    EXPECT_FALSE(Discs().Find(2)->picture.empty());
}

TEST_F(UnitPrinterTest, APrintWithoutAJobAndWhatThePrinterCannotTakeAreReported) {
    HostConnection host(Unit().PrinterSocketPath());
    ASSERT_TRUE(host.Connected());
    // Stray bytes, a status packet whose item runs past its end, a packet with a wrong check byte.
    const std::uint8_t wrong[] = {0x00, 0x01, 0x02, 0xA5, 0x00, 0x0A, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00,
                                  0x01, 0x12, 0x34, 0x09, 0x1B, 0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x32};
    // All three go out in one write, and each must be reported by itself, so the reader has to
    // find its place again after bad input: 3 stray bytes and the 13 of the status packet put the
    // last packet at offset 16.
    ASSERT_TRUE(host.Write(wrong));
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
    Act(3);
    // Act expects the usual acknowledgement, so the robot accepts a print action with no job held;
    // the failure shows on the unit's error list.
    Act(1);
    // Waits up to 2 s for four entries, three from the stream and one from the print action.
    // Running out of time is not a failure in itself; the searches below decide.
    for (int i = 0; i < 200 && Unit().Errors().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto state = Unit().StateJson();
    EXPECT_NE(state.find("printer: byte 0x00 outside any packet at offset 0"), std::string::npos) << state;
    EXPECT_NE(state.find("printer: status packet of 13 bytes does not parse"), std::string::npos) << state;
    EXPECT_NE(state.find("printer: packet 1B 30 with a wrong check byte at offset 16"), std::string::npos)
        << state;
    EXPECT_NE(state.find("printer: print action 0x01 with no job held"), std::string::npos) << state;
}

}  // namespace
}  // namespace brisquel::sim::test
