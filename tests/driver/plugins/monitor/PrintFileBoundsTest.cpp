// The bounds of a file print (request 1002) through the port's pipe server, against the
// virtual printer on a manual clock: what each kind of user gets for files of each size, a
// print that runs past its time, the busy refusals behind a held job, and the driver's command
// files the size bound comes from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FakePorts.h"
#include "JobStreams.h"
#include "common/ManualClock.h"
#include "driver/formatter/Packets.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/PrintFileBounds.h"
#include "sim/printer/socket/HostStreamSplitter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::Eventually;
using testing::PrinterConnection;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr uid_t kTrusted = 0;
constexpr uid_t kAllowed = 4322;
constexpr uid_t kAlsoAllowed = 4324;
constexpr uid_t kRefused = 4323;
constexpr std::uint64_t kBound = 64 * 1024;

Bytes Request(driver::PipeRequest request) {
    return driver::EncodePipeRequest(request).value_or(Bytes{});
}

Bytes PrintFileRequest(const std::filesystem::path& path) {
    return Request({driver::kPipePrintFile, 0, kPrinter, path.string(), {}, false});
}

Bytes StatusRequest() {
    return Request({driver::kPipeTransaction, 64, kPrinter, "",
                    [] {
                        const driver::BidiPacket packet = driver::GetItemPacket(driver::items::kPrinterState);
                        return Bytes(packet.bytes().begin(), packet.bytes().end());
                    }(),
                    false});
}

// The log's lines that name `text`.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = log.substr(at, end - at);
        if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

class PrintFileBoundsTest : public ::testing::Test {
protected:
    PrintFileBoundsTest() {
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        EXPECT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        bounds_.maxBytes = kBound;
        StartServer();
    }
    ~PrintFileBoundsTest() override {
        server_.reset();
        monitor_.reset();
    }

    void StartServer() {
        server_.reset();
        PipeServer::Options options;
        options.trusted = {kTrusted};
        options.mayPrint = [](uid_t uid) {
            return uid == kAllowed || uid == kAlsoAllowed ? QueueAnswer::Allowed : QueueAnswer::Refused;
        };
        options.printFileBounds = bounds_;
        server_ = std::make_unique<PipeServer>(*monitor_, kPort, options);
    }

    MonitorPort& Port() { return *monitor_->Find(kPort); }

    std::uint32_t Send(const Bytes& request, uid_t uid, const std::filesystem::path& file = {}) {
        ipc::UniqueFd open;
        if (!file.empty()) open = ipc::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        const auto reply = server_->Dispatch(request, std::move(open), ipc::PeerCredentials{1, uid, uid});
        return reply ? reply->result : 0;
    }

    // A sparse file of `size` bytes: zeros the file system does not keep.
    std::filesystem::path SparseFile(std::uint64_t size) {
        const auto path = root_ / ("sparse-" + std::to_string(size));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        return path;
    }

    std::filesystem::path CommandFile(const Bytes& bytes) {
        const auto path = root_ / "cln4.out";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::size_t StatusQueries() const {
        const driver::BidiPacket query = driver::JobStatusQueryPacket();
        const auto received = printer_.Received();
        return static_cast<std::size_t>(std::count_if(received.begin(), received.end(), [&](const auto& p) {
            return std::ranges::equal(p.bytes(), query.bytes());
        }));
    }

    test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    std::unique_ptr<PrinterConnection> owned_ = std::make_unique<PrinterConnection>(printer_);
    PrinterConnection* connection_ = owned_.get();
    std::unique_ptr<LanguageMonitor> monitor_;
    PrintFileBounds bounds_;
    std::unique_ptr<PipeServer> server_;
};

// Every kind of user with a command file, a sparse file at the size bound and one of 1 GiB: a
// user the queue refuses gets nothing; a file past the bound is refused before the port is
// touched; the others print whole within their time bound. While a print runs a trusted
// user's status request is answered at once (busy here: the printer, taking nothing, has not
// answered that question yet), and served once the print has ended. The log names the user of
// each refusal, start and end.
TEST_F(PrintFileBoundsTest, EveryPrintEndsOrIsRefusedWithinItsBoundAndTheLogNamesItsUser) {
    const Bytes command = testing::CommandStream(6000, 3, 1000);
    const auto commandFile = CommandFile(command);
    const auto atBound = SparseFile(kBound);
    const auto huge = SparseFile(std::uint64_t{1} << 30);
    const struct {
        const char* file;
        const std::filesystem::path& path;
        std::uint64_t size;
        bool withinBound;
    } files[] = {
        {"command file", commandFile, command.size(), true},
        {"sparse file at the bound", atBound, kBound, true},
        {"sparse file of 1 GiB", huge, std::uint64_t{1} << 30, false},
    };
    const struct {
        const char* user;
        uid_t uid;
        bool mayUsePort;
    } users[] = {{"trusted", kTrusted, true}, {"allowed", kAllowed, true}, {"refused", kRefused, false}};

    for (const auto& f : files) {
        for (const auto& u : users) {
            SCOPED_TRACE(std::string(f.file) + ", " + u.user);
            StartServer();  // a log of its own
            const std::uint64_t takenBefore = connection_->BytesTaken();
            const std::string uid = "uid " + std::to_string(u.uid);
            ::testing::internal::CaptureStderr();
            // The printer takes nothing until the trusted user has asked.
            connection_->SetWriteError(PortError::OutOfPaper);
            const std::uint32_t result = Send(PrintFileRequest(f.path), u.uid, f.path);
            std::uint32_t meanwhile = 0;
            bool runningAfterTheQuestion = false;
            if (result == driver::kPipeAccepted) {
                meanwhile = Send(StatusRequest(), kTrusted);
                // Answered while the print still runs: the question did not wait for its end.
                runningAfterTheQuestion = server_->PrintFileRunning();
            }
            connection_->SetWriteError(PortError::None);
            if (result == driver::kPipeAccepted) {
                EXPECT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 60s));
            }
            const std::uint64_t takenAfter = connection_->BytesTaken();
            const std::uint32_t after = Send(StatusRequest(), kTrusted);
            server_->Stop();
            const std::string log = ::testing::internal::GetCapturedStderr();

            if (!u.mayUsePort) {
                EXPECT_EQ(result, driver::kPipeFailed);
                EXPECT_EQ(LinesWith(log, "refused request 1002 of " + uid).size(), 1u) << log;
            } else if (!f.withinBound) {
                EXPECT_EQ(result, driver::kPipeFailed);
                EXPECT_EQ(LinesWith(log, "refused a file print of " + uid +
                                             ": the file is larger than a maintenance print")
                              .size(),
                          1u)
                    << log;
            } else {
                // Within its time bound as the daemon judges it: the end line says the whole
                // file went, not that the bound ended it. (How far the monitor's clock moved
                // meanwhile is left unjudged: every wait of the port moves it, the test's own
                // polling included, as fast as a loaded machine lets them run.)
                ASSERT_EQ(result, driver::kPipeAccepted);
                EXPECT_EQ(meanwhile, driver::kPipeBusy);
                EXPECT_TRUE(runningAfterTheQuestion);
                EXPECT_EQ(
                    LinesWith(log, "a file print of " + uid + " started: " + std::to_string(f.size)).size(),
                    1u)
                    << log;
                EXPECT_EQ(LinesWith(log, "a file print of " + uid + " ended: the whole file was sent (" +
                                             std::to_string(f.size))
                              .size(),
                          1u)
                    << log;
            }
            if (!(u.mayUsePort && f.withinBound)) {
                EXPECT_EQ(takenAfter, takenBefore) << "the port was touched";
            }
            // The printer's answer (or none, when the manual clock ran past the reply's wait
            // on a loaded machine): the port serves the trusted user again.
            EXPECT_TRUE(after == driver::kPipeReplyData || after == driver::kPipeNoReply) << after;
        }
    }
}

// A print slower than its time bound allows (the printer takes it at the print's own pace,
// the bound asks for more) is ended at the bound: the printer has part of the file, the port
// is free, and the log says why, naming the user.
TEST_F(PrintFileBoundsTest, APrintPastItsTimeBoundIsEnded) {
    // 600 ms for the file: its own pauses between pieces (16 of them, 50 ms each) take longer
    // than that on the monitor's clock, whatever else moves the clock meanwhile.
    bounds_.documentTime = 100ms;
    bounds_.bytesPerSecond = 2 * kBound;
    StartServer();
    const auto file = SparseFile(kBound);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Send(PrintFileRequest(file), kAllowed, file), driver::kPipeAccepted);
    const bool ended = Eventually([&] { return !server_->PrintFileRunning(); }, 60s);
    server_->Stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    // Ended by its time bound: either the bound passed between two pieces, or what was left
    // of it had no room for the next piece (which of the two is the machine's load: every wait
    // of the port moves the monitor's clock). Either way the data stops short of the file and
    // no sooner than the bound's time allowed.
    const std::string endedBy = "a file print of uid " + std::to_string(kAllowed) + " ended: ";
    auto lines = LinesWith(log, endedBy + "it ran past its time bound");
    const auto noRoom = LinesWith(log, endedBy + "a command in it would run past the print's bounds");
    lines.insert(lines.end(), noRoom.begin(), noRoom.end());
    ASSERT_EQ(lines.size(), 1u) << log;
    // The document then ends as a cancelled job's does (the printer is given what completes
    // its job).
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[0], match, std::regex("\\(([0-9]+) bytes sent in ([0-9]+) ms\\)$")))
        << lines[0];
    const std::uint64_t sentBytes = std::stoull(match[1].str());
    const std::uint64_t sentMs = std::stoull(match[2].str());
    EXPECT_LT(sentBytes, kBound);
    // The bound's pace: no more went than the time that had passed let go.
    EXPECT_LE(sentBytes, sentMs * bounds_.bytesPerSecond / 1000) << lines[0];
    EXPECT_LT(connection_->Commands().size(), kBound);
    EXPECT_FALSE(Port().Claimed());
}

// A file print is refused as busy while the printer holds a job. A flood of them asks the
// printer once, costs the other requests on the port nothing, and adds a line to the log.
TEST_F(PrintFileBoundsTest, AThousandBusyRefusalsAskThePrinterOnceAndAddALine) {
    const auto file = CommandFile(testing::CommandStream(6000, 3, 1000));
    printer_.SetJobActiveAnswers(1000000);
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t startMs = clock_.NowMs();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Send(PrintFileRequest(file), kAllowed, file), driver::kPipeBusy) << i;
    const std::uint64_t tookMs = clock_.NowMs() - startMs;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Send(StatusRequest(), kAllowed), driver::kPipeReplyData);
    server_->Stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Once, and once more each time the answer's time has run out on the monitor's clock
    // (which the port's other waits move meanwhile).
    EXPECT_LE(StatusQueries(), 1u + tookMs / static_cast<std::uint64_t>(PipeServer::kHeldJobRecall.count()))
        << log;
    EXPECT_TRUE(connection_->Commands().empty());
    const auto refusals = LinesWith(log, "file print");
    ASSERT_GE(refusals.size(), 1u) << log;
    EXPECT_LE(refusals.size(), 2u + static_cast<std::size_t>(took / RefusalLog::kInterval)) << log;
    EXPECT_EQ(refusals.front(), std::string("qovaslm: ") + kPort + ": refused a file print of uid " +
                                    std::to_string(kAllowed) + ": the printer holds a job");
}

// A user whose print kept another from the port (answered busy meanwhile) waits his turn:
// right after the print his next one is refused as busy while the other is served, and it goes
// once as long as the print held the port has passed. With nobody kept away, prints go back
// to back.
TEST_F(PrintFileBoundsTest, AUserWhosePrintKeptOthersFromThePortWaitsHisTurn) {
    const auto file = CommandFile(testing::CommandStream(6000, 3, 1000));
    for (const bool othersAsked : {false, true}) {
        SCOPED_TRACE(othersAsked ? "another user asked meanwhile" : "nobody else asked");
        StartServer();
        ::testing::internal::CaptureStderr();
        // The printer takes nothing for now: the print runs until it does.
        connection_->SetWriteError(PortError::OutOfPaper);
        const std::uint64_t started = clock_.NowMs();
        ASSERT_EQ(Send(PrintFileRequest(file), kAllowed, file), driver::kPipeAccepted);
        if (othersAsked) {
            EXPECT_EQ(Send(StatusRequest(), kAlsoAllowed), driver::kPipeBusy);
        }
        connection_->SetWriteError(PortError::None);
        const bool ended = Eventually([&] { return !server_->PrintFileRunning(); }, 60s);
        const std::uint64_t held = clock_.NowMs() - started;
        const std::uint32_t next = Send(PrintFileRequest(file), kAllowed, file);
        std::uint32_t other = 0;
        std::uint32_t later = next;
        if (next != driver::kPipeAccepted) {
            other = Send(StatusRequest(), kAlsoAllowed);
            clock_.Advance(std::chrono::milliseconds(held));
            later = Send(PrintFileRequest(file), kAllowed, file);
        }
        EXPECT_TRUE(Eventually([&] { return !server_->PrintFileRunning(); }, 60s));
        server_->Stop();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_EQ(next, othersAsked ? driver::kPipeBusy : driver::kPipeAccepted);
        EXPECT_EQ(other, othersAsked ? driver::kPipeReplyData : 0u);
        EXPECT_EQ(later, driver::kPipeAccepted);
        EXPECT_EQ(LinesWith(log, "refused a file print of uid " + std::to_string(kAllowed) +
                                     ": its last print kept others from the port")
                      .size(),
                  othersAsked ? 1u : 0u)
            << log;
    }
}

// A file that ends inside a command: one that fits the print's bounds is completed to its end
// within them; one announcing more than the size bound (swath data of 4,194,303 bytes against
// the least bound, 1 MiB) is never begun, nor a head the file cuts short. The printer is left
// between commands either way, the print ends well within its time bound (two minutes and
// what its size needs), and root's question is answered then.
TEST_F(PrintFileBoundsTest, AFileEndingInsideACommandLeavesThePrinterBetweenCommandsWithinItsBounds) {
    bounds_.maxBytes = PrintFileBounds::kLeastBytes;
    const Bytes small = {0x1B, 0x46, 0x00, 0x00, 0x10, 0x00, 0x00, 0x56};
    // Completed, then ended at the printer as a print cut short: end-of-output and job-end.
    Bytes completed = small;
    completed.resize(small.size() + 16, 0);
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        completed.insert(completed.end(), packet.begin(), packet.end());
    int endedPrints = 0;
    const struct {
        const char* name;
        Bytes file;
        Bytes printed;
        const char* end;
    } cases[] = {
        {"swath data of 4,194,303 bytes announced",
         {0x1B, 0x46, 0x3F, 0xFF, 0xFF, 0x00, 0x00, 0x83},
         {},
         "a command in it would run past the print's bounds"},
        {"swath data of 16 bytes announced", small, completed, "the whole file was sent"},
        {"a head cut short", {0x1B, 0x46, 0x00}, {}, "the file ended inside a command, which was left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        const auto path = CommandFile(c.file);
        const std::size_t before = connection_->Commands().size();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Send(PrintFileRequest(path), kAllowed, path), driver::kPipeAccepted);
        const bool ended = Eventually([&] { return !server_->PrintFileRunning(); }, 60s);
        const std::uint32_t asked = Send(StatusRequest(), kTrusted);
        server_->Stop();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        // Served, not refused as busy: the printer's answer, or none when the monitor's clock
        // ran past the reply's wait on a loaded machine.
        EXPECT_TRUE(asked == driver::kPipeReplyData || asked == driver::kPipeNoReply) << asked;
        // Ended for what the file holds, within its bounds as the daemon judges them: the time
        // bound ending it would say so on this line.
        EXPECT_EQ(LinesWith(log, std::string("ended: ") + c.end).size(), 1u) << log;
        EXPECT_EQ(LinesWith(log, "ran past its time bound").size(), 0u) << log;
        const Bytes commands = connection_->Commands();
        EXPECT_EQ(Bytes(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()), c.printed);
        // The next job's first command is read as a command, in a job of its own.
        endedPrints += c.printed.empty() ? 0 : 1;
        std::vector<std::string> errors;
        int jobEnds = 0;
        sim::HostStreamSplitter printer(
            {.jobEnd = [&] { ++jobEnds; },
             .protocolError = [&](const std::string& e) { errors.push_back(e); }});
        printer.Feed(commands);
        printer.Feed(kJobEndCommand);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(jobEnds, endedPrints + 1);
        EXPECT_FALSE(Port().Claimed());
    }
}

// A descriptor is judged by what it lets its holder do: none, one that does not let him read
// the file (O_PATH, write-only), or one of a folder, a FIFO or a device gets the failure
// reply; the printer is not touched and the log gives no size. The first three are refused
// before anything about the file is looked at, with a line in the log.
TEST_F(PrintFileBoundsTest, ADescriptorThatDoesNotReadARegularFileIsRefusedWithNoSizeLogged) {
    const auto file = CommandFile(testing::CommandStream(6000, 3, 1000));
    const std::string size = std::to_string(std::filesystem::file_size(file));
    const auto fifo = root_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = root_ / "folder";
    std::filesystem::create_directory(folder);
    const struct {
        const char* name;
        std::function<int()> open;
        bool refusedUnread;
    } cases[] = {
        {"no descriptor", [] { return -1; }, true},
        {"O_PATH", [&] { return ::open(file.c_str(), O_PATH | O_CLOEXEC); }, true},
        {"write-only", [&] { return ::open(file.c_str(), O_WRONLY | O_CLOEXEC); }, true},
        {"a folder", [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, false},
        {"a FIFO", [&] { return ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }, false},
        {"/dev/zero", [] { return ::open("/dev/zero", O_RDONLY | O_CLOEXEC); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        ipc::UniqueFd open(c.open());
        ASSERT_EQ(open.valid(), std::string(c.name) != "no descriptor");
        const std::size_t asked = printer_.Received().size();
        const std::uint64_t taken = connection_->BytesTaken();
        ::testing::internal::CaptureStderr();
        const auto reply = server_->Dispatch(PrintFileRequest(file), std::move(open),
                                             ipc::PeerCredentials{1, kAllowed, kAllowed});
        server_->Stop();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, driver::kPipeFailed);
        EXPECT_EQ(printer_.Received().size(), asked);
        EXPECT_EQ(connection_->BytesTaken(), taken);
        EXPECT_FALSE(server_->PrintFileRunning());
        EXPECT_EQ(log.find(size), std::string::npos) << log;
        EXPECT_EQ(log.find("bytes"), std::string::npos) << log;
        EXPECT_EQ(LinesWith(log, "refused a file print of uid " + std::to_string(kAllowed) +
                                     ": no file open for reading came with it")
                      .size(),
                  c.refusedUnread ? 1u : 0u)
            << log;
    }
}

TEST(PrintFileBounds, TheSizeBoundIsTheLargestCommandFileWithAMarginAndTheTimeFollowsTheSize) {
    test::TempRoot root;
    // No command files: the least bound.
    EXPECT_EQ(PrintFileBounds::For("qovas:/dev/usb/lp0", root.path()).maxBytes, PrintFileBounds::kLeastBytes);
    const std::uint64_t largest = 3 * PrintFileBounds::kLeastBytes;
    const struct {
        driver::MaintenanceAction action;
        std::uint32_t cartridgeClass;
        std::uint64_t size;
    } files[] = {{driver::MaintenanceAction::NozzleCheck, 0, 4000},
                 {driver::MaintenanceAction::Alignment, 3, largest},
                 {driver::MaintenanceAction::MediaCalibration, 0, 100}};
    const auto make = [](const std::filesystem::path& path, std::uint64_t size) {
        std::ofstream{path};
        std::filesystem::resize_file(path, size);
    };
    for (const auto& f : files)
        make(root.path() / driver::MaintenanceFileName(f.action, f.cartridgeClass), f.size);
    // Any other file there counts for nothing.
    make(root.path() / "reject.prn", 10 * largest);
    EXPECT_EQ(PrintFileBounds::LargestCommandFile(root.path()), largest);

    const auto usb = PrintFileBounds::For("qovas:/dev/usb/lp0", root.path());
    const auto parallel = PrintFileBounds::For("qovas:/dev/parport0", root.path());
    EXPECT_EQ(usb.maxBytes, PrintFileBounds::kMargin * largest);
    EXPECT_EQ(parallel.maxBytes, usb.maxBytes);
    const struct {
        const PrintFileBounds& bounds;
        std::uint64_t bytes;
        std::chrono::milliseconds time;
    } times[] = {
        {usb, 0, PrintFileBounds::kDocumentTime},
        {usb, 40960, PrintFileBounds::kDocumentTime + 1s},
        {usb, 100 * usb.maxBytes, usb.MaxTime()},  // past the bound: the bound's time
        {parallel, 5000, PrintFileBounds::kDocumentTime + 1s},
        {parallel, 5001, PrintFileBounds::kDocumentTime + 1001ms},
    };
    for (const auto& t : times) EXPECT_EQ(t.bounds.TimeFor(t.bytes), t.time) << t.bytes;
    EXPECT_GT(parallel.MaxTime(), usb.MaxTime());
}

}  // namespace
}  // namespace brisquel::monitor
