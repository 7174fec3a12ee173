// rastertoqovas as the scheduler runs it: a program with the raster on standard input or in
// a file, the stream on standard output and its messages on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/ColorDataPath.h"
#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "tests/driver/plugins/render/PrinterPipe.h"
#include "tests/driver/plugins/render/RasterFixture.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"
#include "tools/qovas-print/Export_Driver.h"

extern char** environ;

namespace brisquel::driver {
namespace {

using test::RasterPage;

const std::filesystem::path kFilter = brisquel::test::BuildDir() / "bin/rastertoqovas";
const std::filesystem::path kTables = brisquel::test::BuildDir() / "share/brisquel/clr1.ctb";

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts a program with the given descriptors as its standard input, output and error.
pid_t Start(const std::vector<std::string>& argv, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunFile(const std::vector<std::string>& argv, const std::filesystem::path& in,
            const std::filesystem::path& out, const std::filesystem::path& err) {
    const int i = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = Wait(Start(argv, i, o, e));
    ::close(i);
    ::close(o);
    ::close(e);
    return status;
}

std::vector<std::string> FilterArgs() {
    return {kFilter.string(), "7", "user", "label", "1", ""};
}

RasterPage DarkBand() {
    RasterPage page;
    page.height = 200;
    page.pixel = [](unsigned x, unsigned y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x % 256), 40,
                                           static_cast<std::uint8_t>(y)};
    };
    return page;
}

class FilterProgram : public ::testing::Test {
protected:
    brisquel::test::TempRoot root;
};

TEST_F(FilterProgram, PrintsARasterFileOrStandardInput) {
    test::WriteRaster(root / "job.ras", {DarkBand(), DarkBand()});
    std::vector<std::string> args = FilterArgs();
    ASSERT_EQ(RunFile(args, root / "job.ras", root / "stdin.prn", root / "log"), 0) << ReadText(root / "log");
    args.push_back((root / "job.ras").string());
    ASSERT_EQ(RunFile(args, "/dev/null", root / "file.prn", root / "log"), 0) << ReadText(root / "log");
    const auto stream = test::ReadFile(root / "file.prn");
    EXPECT_EQ(stream, test::ReadFile(root / "stdin.prn"));
    const std::string log = ReadText(root / "log");
    EXPECT_NE(log.find("PAGE: 1 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PAGE: 2 1\n"), std::string::npos) << log;
    sim::printer::PrintSimulator printer({});
    std::string error;
    ASSERT_TRUE(printer.Run(stream, &error)) << error;
    EXPECT_EQ(printer.Pages().size(), 2u);
    EXPECT_TRUE(printer.JobEnded());
}

// Copies of the job's own raster are printed in one job; a raster made from another type by
// the scheduler's chain had its copies made before it.
TEST_F(FilterProgram, PrintsTheCopiesOfTheJobsOwnRaster) {
    test::WriteRaster(root / "job.ras", {DarkBand(), DarkBand()});
    struct Case {
        const char* copies;
        const char* contentType;  // null: unset, as when run by hand
        std::size_t pages;
    };
    for (const Case& c :
         {Case{"3", nullptr, 6}, Case{"2", "application/vnd.cups-raster", 4}, Case{"3", "application/pdf", 2},
          Case{"0", nullptr, 2}, Case{"x2", nullptr, 2}, Case{"-2", nullptr, 2}}) {
        SCOPED_TRACE(std::string(c.copies) + " " + (c.contentType ? c.contentType : "-"));
        if (c.contentType)
            ::setenv("CONTENT_TYPE", c.contentType, 1);
        else
            ::unsetenv("CONTENT_TYPE");
        std::vector<std::string> args = FilterArgs();
        args[4] = c.copies;
        args.push_back((root / "job.ras").string());
        ASSERT_EQ(RunFile(args, "/dev/null", root / "job.prn", root / "log"), 0) << ReadText(root / "log");
        EXPECT_NE(ReadText(root / "log").find("PAGE: " + std::to_string(c.pages) + " 1\n"),
                  std::string::npos);
        sim::printer::PrintSimulator printer({});
        std::string error;
        ASSERT_TRUE(printer.Run(test::ReadFile(root / "job.prn"), &error)) << error;
        EXPECT_EQ(printer.Pages().size(), c.pages);
        EXPECT_TRUE(printer.JobEnded());
    }
    ::unsetenv("CONTENT_TYPE");
}

TEST_F(FilterProgram, RefusesWrongArgumentsAndEmptyJobs) {
    EXPECT_EQ(RunFile({kFilter.string(), "7"}, "/dev/null", root / "out", root / "log"), 1);
    EXPECT_NE(ReadText(root / "log").find("usage: rastertoqovas"), std::string::npos);
    std::vector<std::string> args = FilterArgs();
    args.push_back((root / "missing.ras").string());
    EXPECT_EQ(RunFile(args, "/dev/null", root / "out", root / "log"), 1);
    EXPECT_NE(ReadText(root / "log").find("ERROR:"), std::string::npos);
    EXPECT_EQ(RunFile(FilterArgs(), "/dev/null", root / "out", root / "log"), 1);
    EXPECT_NE(ReadText(root / "log").find("ERROR: The job has no pages."), std::string::npos);
    EXPECT_TRUE(test::ReadFile(root / "out").empty());
}

TEST_F(FilterProgram, AFullOutputFailsTheJob) {
    test::WriteRaster(root / "job.ras", {DarkBand()});
    const int status = RunFile(FilterArgs(), root / "job.ras", "/dev/full", root / "log");
    EXPECT_NE(status, 0);
    EXPECT_NE(ReadText(root / "log").find("ERROR: The printer stream could not be written."),
              std::string::npos)
        << ReadText(root / "log");
}

TEST_F(FilterProgram, TerminatedMidwayTheStreamEndsWithTheAbortBlock) {
    RasterPage page = DarkBand();
    page.height = 400;
    test::WriteRaster(root / "job.ras", {page});
    const auto raster = test::ReadFile(root / "job.ras");
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const int err = ::open((root / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Start(FilterArgs(), in[0], out[1], err);
    ASSERT_GT(pid, 0);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err);
    // Half the raster, fed while the stream is read: the filter has started the job once
    // the first packets come out.
    std::signal(SIGPIPE, SIG_IGN);  // the filter may stop reading once it is terminated
    std::thread writer([&] {
        const std::size_t half = raster.size() / 2;
        for (std::size_t done = 0; done < half;) {
            const ssize_t n = ::write(in[1], raster.data() + done, half - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    });
    std::vector<std::uint8_t> stream(17);
    std::size_t got = 0;
    while (got < stream.size()) {
        const ssize_t n = ::read(out[0], stream.data() + got, stream.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::kill(pid, SIGTERM);
    std::thread reader([&] {
        std::uint8_t buffer[65536];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            stream.insert(stream.end(), buffer, buffer + n);
    });
    writer.join();
    ::close(in[1]);  // the scheduler stops feeding a cancelled job
    reader.join();
    ASSERT_EQ(got, 17u);
    ::close(out[0]);
    EXPECT_EQ(Wait(pid), 0) << ReadText(root / "log");
    const std::vector<std::uint8_t> abort = AbortBlock();
    ASSERT_GE(stream.size(), abort.size());
    EXPECT_TRUE(
        std::equal(abort.begin(), abort.end(), stream.end() - static_cast<std::ptrdiff_t>(abort.size())));
    EXPECT_NE(ReadText(root / "log").find("INFO: The job was cancelled."), std::string::npos);
}

// Waits for `pid` to end, at most `limit`; its exit status, or nullopt when it is still
// running then (it is killed).
std::optional<int> WaitAtMost(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A job of a local bidi queue whose start the printer's daemon answers busy (a disc run holds
// the printer, which this job is none of) is asked again for up to a minute; once the scheduler
// cancels or holds the job (SIGTERM), the filter ends at once, so the queue is free for the
// next job, not kept for the rest of that minute.
TEST_F(FilterProgram, AJobWaitingForItsStartEndsAtTheSchedulersTerminate) {
    test::PrinterPipe pipe;
    pipe.AnswerBusy(1 << 30);
    test::WriteRaster(root / "job.ras", {DarkBand()});
    ::setenv("PRINTER", "disc1", 1);
    ::setenv("DEVICE_URI", test::kPort, 1);
    const int in = ::open((root / "job.ras").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((root / "out.prn").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open((root / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Start(FilterArgs(), in, out, err);
    ::unsetenv("PRINTER");
    ::unsetenv("DEVICE_URI");
    ::close(in);
    ::close(out);
    ::close(err);
    ASSERT_GT(pid, 0);
    // It waits for its start: the daemon has answered it busy, and it asks again.
    const auto asking = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pipe.answeredBusy() < 2 && std::chrono::steady_clock::now() < asking)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(pipe.answeredBusy(), 2) << ReadText(root / "log");
    ::kill(pid, SIGTERM);
    // Far less than the minute it would ask on: the bound only keeps a loaded machine from
    // failing the test, the wait itself ends within a retry's slice.
    const std::optional<int> status = WaitAtMost(pid, std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "the filter still waited for its job's start 5 s after SIGTERM\n"
                                    << ReadText(root / "log");
    EXPECT_EQ(*status, 0) << ReadText(root / "log");
    const std::string log = ReadText(root / "log");
    EXPECT_EQ(log.find("did not take the job start"), std::string::npos) << log;
    EXPECT_EQ(test::ReadFile(root / "out.prn").size(), 0u) << "no byte of the job goes out";
}

// The designer sends its pages as raster straight to the filter; the filter must print them
// as the imaging core alone prints the same pixels.
TEST_F(FilterProgram, PrintsTheSamePixelsAsTheImagingCoreAlone) {
    const RasterPage page = DarkBand();
    test::WriteRaster(root / "job.ras", {page});
    ASSERT_EQ(RunFile(FilterArgs(), root / "job.ras", root / "filter.prn", root / "log"), 0)
        << ReadText(root / "log");

    Rgb_Picture picture;
    picture.width = page.width;
    picture.height = page.height;
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < page.width; ++x) {
            const auto rgb = page.pixel(x, y);
            picture.rgb.insert(picture.rgb.end(), rgb.begin(), rgb.end());
        }
    Print_Settings settings;
    settings.quality = 2;  // 600 dpi with the quality item on Normal
    settings.inkset = 2;   // the default cartridges: CMYK
    settings.tables = kTables.string();
    std::FILE* out = std::fopen((root / "core.prn").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string error;
    ASSERT_TRUE(Print_Picture(picture, settings, out, nullptr, &error)) << error;
    std::fclose(out);

    // The filter frames the core's stream with the status packets of a queue without bidi.
    const auto filter = test::ReadFile(root / "filter.prn");
    const auto core = test::ReadFile(root / "core.prn");
    const std::size_t head = WakePacket(false).bytes().size() + JobStartPacket(false).bytes().size();
    const std::size_t tail = JobEndPacket(false).bytes().size();
    ASSERT_EQ(filter.size(), core.size() + head + tail);
    EXPECT_TRUE(std::equal(core.begin(), core.end(), filter.begin() + static_cast<std::ptrdiff_t>(head)));
}

// The system's conversion filters rasterise a PDF with the printer's PPD and hand the raster
// to the filter by the PPD's filter line.
TEST_F(FilterProgram, PrintsAPdfThroughTheSchedulersFilterChain) {
    const std::filesystem::path ppd = brisquel::test::BuildDir() / "share/ppd/brisquel/qovas.ppd";
    ASSERT_TRUE(std::filesystem::exists("/usr/sbin/cupsfilter")) << "install the Debian package cups";
    ASSERT_TRUE(std::filesystem::exists(ppd)) << ppd;
    // A filter folder with the system's filters and ours. The chain passes filters a fixed
    // environment, so ours is reached through a script that keeps it in the test's folder.
    const auto filters = root / "serverbin/filter";
    std::filesystem::create_directories(filters);
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/cups/filter"))
        std::filesystem::create_symlink(entry.path(), filters / entry.path().filename());
    {
        std::ofstream script(filters / "rastertoqovas");
        script << "#!/bin/sh\nBRISQUEL_ROOT='" << root.path().string() << "' exec '" << kFilter.string()
               << "' \"$@\"\n";
    }
    std::filesystem::permissions(filters / "rastertoqovas", std::filesystem::perms::owner_all);
    std::ofstream(root / "cups-files.conf")
        << "ServerBin " << (root / "serverbin").string() << "\nDataDir /usr/share/cups\n";
    brisquel::test::WriteOnePagePdf(root / "label.pdf",
                                    "0.1 0.2 0.6 rg 50 50 200 200 re f");  // a dark square

    ASSERT_EQ(RunFile({"/usr/sbin/cupsfilter", "-c", (root / "cups-files.conf").string(), "-p", ppd.string(),
                       "-m", "printer/qovas", "-e", (root / "label.pdf").string()},
                      "/dev/null", root / "label.prn", root / "log"),
              0)
        << ReadText(root / "log");
    const std::string log = ReadText(root / "log");
    EXPECT_NE(log.find("INFO: rastertoqovas"), std::string::npos) << log;
    EXPECT_NE(log.find("PAGE: 1 1"), std::string::npos) << log;
    const auto stream = test::ReadFile(root / "label.prn");
    sim::printer::PrintSimulator printer({});
    std::string error;
    ASSERT_TRUE(printer.Run(stream, &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 1u);
    EXPECT_FALSE(printer.Pages()[0].dots.empty());
    EXPECT_TRUE(printer.JobEnded());
}

// On a queue the filter knows, it sets up the queue's settings key on the first job and adds
// every printed page's ink to the counters of the installed cartridges.
TEST_F(FilterProgram, ThePrintersInkCountersGrowWithTheJob) {
    ::setenv("PRINTER", "disc", 1);
    ::setenv("DEVICE_URI", "file:///dev/null", 1);
    RasterPage white;
    test::WriteRaster(root / "white.ras", {white});
    ASSERT_EQ(RunFile(FilterArgs(), root / "white.ras", root / "white.prn", root / "log"), 0)
        << ReadText(root / "log");
    const PrinterSettings settings("disc");
    InkCounters before{};
    ASSERT_TRUE(settings.ReadInkCounters(before));
    test::WriteRaster(root / "job.ras", {DarkBand()});
    ASSERT_EQ(RunFile(FilterArgs(), root / "job.ras", root / "job.prn", root / "log"), 0)
        << ReadText(root / "log");
    ::unsetenv("PRINTER");
    ::unsetenv("DEVICE_URI");
    InkCounters after{};
    ASSERT_TRUE(settings.ReadInkCounters(after));
    EXPECT_NE(before, after);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_GE(after[i], before[i]) << i;
}

// The job's log names a data file of the imaging core that is missing or damaged, and why.
TEST_F(FilterProgram, AMissingOrDamagedDataFileIsNamedInTheJobsLog) {
    enum class Is { Good, Missing, Folder, Junk };
    struct Case {
        Is colour, firmware;
        const char* fault;
    };
    const auto data = root / "share/brisquel";
    const auto firmware = data / "formatter/firmware.blk";
    test::WriteRaster(root / "job.ras", {DarkBand()});
    for (const Case& c : {Case{Is::Missing, Is::Good, "is missing"}, Case{Is::Junk, Is::Good, "is damaged"},
                          Case{Is::Good, Is::Missing, "is missing"},
                          Case{Is::Good, Is::Folder, "cannot be read (Is a directory)"},
                          Case{Is::Good, Is::Junk, "is damaged"}}) {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data / "formatter");
        // The filter takes its data from the test's folder once it has one.
        const std::filesystem::path colour = JobColorDataPath();
        ASSERT_EQ(colour.parent_path(), data);
        const auto place = [](Is is, const std::filesystem::path& from, const std::filesystem::path& to) {
            if (is == Is::Good) std::filesystem::copy_file(from, to);
            if (is == Is::Folder) std::filesystem::create_directory(to);
            if (is == Is::Junk) std::ofstream(to) << "not the file";
        };
        place(c.colour, kTables, colour);
        place(c.firmware, brisquel::test::BuildDir() / "share/brisquel/formatter/firmware.blk", firmware);
        const std::filesystem::path& named = c.colour != Is::Good ? colour : firmware;

        EXPECT_EQ(RunFile(FilterArgs(), root / "job.ras", root / "job.prn", root / "log"), 1);
        const std::string log = ReadText(root / "log");
        const std::string said = named.string() + " " + c.fault;
        const std::size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << said << "\n" << log;
        const std::size_t line = log.rfind('\n', at);
        EXPECT_EQ(log.compare(line == std::string::npos ? 0 : line + 1, 7, "ERROR: "), 0) << log;
    }
}

}  // namespace
}  // namespace brisquel::driver
