// The glimmerpad program in print mode, as the device library starts it, against a private
// scheduler whose queues are stopped so the jobs stay queued for the test to read.
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <QImage>

#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawText.h"
#include "designer/editor/print/PrintMapping.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/designer/editor/app/GlimmerpadProcess.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrinter = "Printer_A";  // CUPS queue names hold no blanks
// This queue exists but has been told to refuse jobs, which keeps its failure (exit code 2) apart
// from that of an unknown printer (exit code 1).
constexpr const char* kRefusing = "Refusing";
// Must not be 0, because SerialOf returns 0 for a label without data fields. One successful print
// takes it to 42, two take it to 43.
constexpr std::uint64_t kFirstSerial = 41;

// ReadRaster fills one of these again and again and stores copies. Each page gets a newly made
// QImage, so reading the next page does not change the pixels of those already stored.
struct RasterPage {
    cups_page_header2_t header{};
    QImage image;
};

// The pages of a CUPS raster document.
std::vector<RasterPage> ReadRaster(const fs::path& file) {
    // A file that cannot be opened gives no pages, so the caller notices a failure by checking the
    // page count.
    std::vector<RasterPage> pages;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pages;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    RasterPage page;
    // The header call returns 0 at the end of the data as well as on an error, and either one ends
    // the loop.
    while (raster != nullptr && cupsRasterReadHeader2(raster, &page.header)) {
        page.image = QImage(static_cast<int>(page.header.cupsWidth), static_cast<int>(page.header.cupsHeight),
                            QImage::Format_RGB888);
        // Rows are read one at a time because QImage pads each scan line to a multiple of four
        // bytes and the raster rows carry their own length. At 101 pixels of three bytes, a row of
        // 303 bytes goes into a scan line of 304.
        for (unsigned y = 0; y < page.header.cupsHeight; ++y)
            cupsRasterReadPixels(raster, page.image.scanLine(static_cast<int>(y)),
                                 page.header.cupsBytesPerLine);
        pages.push_back(page);
    }
    // Closing the raster stream leaves the descriptor open, so the descriptor is closed
    // separately, also when no stream could be made.
    if (raster != nullptr) cupsRasterClose(raster);
    ::close(fd);
    return pages;
}

// Sends the scheduler's own "reject jobs" operation for one queue. The queue must already exist;
// afterwards it is still known to the scheduler but takes no new jobs. Returns false if the
// connection or the request fails.
bool RejectJobs(const std::string& server, const std::string& printer) {
    http_t* http =
        httpConnect2(server.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_REJECT_JOBS);
    const std::string uri = "ipp://localhost/printers/" + printer;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest frees the request whatever the outcome, so only the response is deleted here.
    ipp_t* response = cupsDoRequest(http, request, "/admin/");
    // The success codes of IPP come first and end with this one, so a request accepted with some
    // attributes ignored still counts as done.
    const bool ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(response);
    httpClose(http);
    return ok;
}

// One scheduler serves the whole suite, while each test gets its own temporary folder, undo
// manager and templates. Since the queues are stopped, jobs from earlier tests remain in them;
// tests therefore compare counts before and after, or look at the last job. The labels are made
// and read back in this process, but printing happens in a child process, so the two share only
// files and the scheduler.
class PrintModeProcess : public ::testing::Test {
protected:
    // Runs once before the first test and only records the outcome; SetUp turns it into a skip or
    // a failure for each test.
    static void SetUpTestSuite() {
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        if (!cupsd_->Running()) return;
        // The order matters: the second queue has to exist before it can be told to refuse jobs,
        // and a failed step stops the ones after it.
        ready_ = cupsd_->AddPrinter(kPrinter) && cupsd_->AddPrinter(kRefusing) &&
                 RejectJobs(cupsd_->Server(), kRefusing);
    }
    static void TearDownTestSuite() { cupsd_.reset(); }

    void SetUp() override {
        // A machine where the scheduler does not run skips the tests, but a running scheduler
        // whose queues could not be made is a failure.
        if (!cupsd_->Running()) GTEST_SKIP() << cupsd_->error();
        ASSERT_TRUE(ready_) << "the private scheduler's queues could not be set up";
        ASSERT_TRUE(fs::exists(Program())) << Program();
        fs::create_directories(files_);
        // The global pointer refers to a member of this fixture, so TearDown has to withdraw it
        // before the member is destroyed.
        SetTheUndoManager(&undo_);
        templates_ = LoadTemplates(Templates(), {});
        ASSERT_FALSE(templates_.empty());
    }
    // The data field list is shared by the whole process. Clearing it here also covers a test that
    // an ASSERT ended early.
    void TearDown() override {
        TheDataFieldList().clear();
        SetTheUndoManager(nullptr);
    }

    static fs::path Program() { return test::BuildDir() / "bin" / "glimmerpad"; }
    static fs::path Templates() { return test::BuildDir() / "share" / "brisquel" / "Templates"; }

    // A label with a coloured paper and a text showing a serial field (or a plain text).
    fs::path MakeLabel(const std::string& name, bool withSerial = true) {
        CDrawDoc doc;
        doc.SetTemplates(&templates_);
        doc.OnNewDocument();
        doc.SetBackgroundColor(0x20C0E0);
        DATAFIELD serial = NewDataField(TheDataFieldList());
        serial.kind = DFT_SERIAL;
        serial.serial = kFirstSerial;
        // The list is global rather than part of the document, so it has to hold the field when
        // the label is saved. It takes a copy, which is why the kind and the serial are set first.
        TheDataFieldList() = {serial};
        auto text = std::make_unique<CDrawText>(LabelRect{-300, 150, 300, -150});
        text->fontName = "Liberation Sans";
        text->text = withSerial ? "No. " + serial.label : "No field";
        if (!withSerial) TheDataFieldList().clear();
        doc.AddObject(std::move(text));
        const fs::path path = files_ / name;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a path.
        EXPECT_TRUE(doc.OnSaveDocument(path));
        TheDataFieldList().clear();
        return path;
    }

    // Opens the saved label again and takes the serial from the global list, which opening fills.
    // The list is emptied afterwards so that the next label does not start with this one's fields.
    std::uint64_t SerialOf(const fs::path& label) {
        CDrawDoc doc;
        doc.SetTemplates(&templates_);
        doc.OnNewDocument();
        EXPECT_TRUE(doc.OnOpenDocument(label));
        const std::uint64_t serial = TheDataFieldList().empty() ? 0 : TheDataFieldList()[0].serial;
        TheDataFieldList().clear();
        return serial;
    }

    test::ProcessResult Print(const std::string& printer, const fs::path& file) {
        return test::RunProgram(Program(), {"-PRINTER", printer, "-PRINT", file.string()}, cupsd_->Server());
    }

    // Accepts exactly one job line and nothing else, otherwise returns 0. The scan finds the
    // number; comparing with the rebuilt line then rejects what the scan lets through. For
    // "JOBID=007" and a newline the scan gives 7, but the rebuilt line has "7" and differs, as it
    // does when more output follows.
    static int JobIdOf(const test::ProcessResult& run) {
        int id = 0;
        char end = 0;
        return std::sscanf(run.out.c_str(), "JOBID=%d%c", &id, &end) == 2 && end == '\n' &&
                       run.out == "JOBID=" + std::to_string(id) + "\n"
                   ? id
                   : 0;
    }

    // A listing that fails comes back as an empty list, the same as a queue without jobs.
    std::vector<spooler::JobInfo> Jobs(const std::string& printer) {
        spooler::CupsSpooler spooler(cupsd_->Server());
        return spooler.ListJobs(printer).value_or(std::vector<spooler::JobInfo>{});
    }

    // CUPS names the first document of a job by its number padded to five digits: job 7 is in
    // d00007-001.
    fs::path JobDocument(int id) const {
        char name[32];
        std::snprintf(name, sizeof name, "d%05d-001", id);
        return cupsd_->SpoolFolder() / name;
    }

    static inline std::unique_ptr<test::PrivateCupsd> cupsd_;
    static inline bool ready_ = false;
    // Must stay above files_, whose initializer uses it; members are initialized in the order they
    // are declared.
    test::TempRoot root_;
    const fs::path files_ = root_ / "files";
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
};

// Expects exactly one job in the queue, so it has to run before the other tests that print to
// kPrinter. The capitals and the blank in the file name are there for the save check at the end.
TEST_F(PrintModeProcess, LabelIsQueuedAsOneRasterPageEqualToTheRenderedLabel) {
    const fs::path label = MakeLabel("Disc Label.QLB");
    const fs::path expected = files_ / "expected.png";
    // Renders the same label at 600 dpi, the resolution expected of the printed page, so pixels
    // can be compared one to one. This comes before printing, while the label still has its first
    // serial.
    ASSERT_EQ(test::RunProgram(
                  test::BuildDir() / "bin" / "glimmerpad-render",
                  {"--dpi", "600", "--templates", Templates().string(), label.string(), expected.string()},
                  cupsd_->Server())
                  .exitCode,
              0);

    const auto run = Print(kPrinter, label);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int id = JobIdOf(run);
    ASSERT_GT(id, 0) << "stdout: " << run.out;
    const auto jobs = Jobs(kPrinter);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, id);
    // A label's title ends after the blank; only a picture has its file name added.
    EXPECT_EQ(jobs[0].title, "Glimmerpad Label ");

    const auto pages = ReadRaster(JobDocument(id));
    ASSERT_EQ(pages.size(), 1u);
    const auto& h = pages[0].header;
    EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
    EXPECT_EQ(h.cupsBitsPerColor, 8u);
    EXPECT_EQ(h.HWResolution[0], 600u);
    const QImage want =
        QImage(QString::fromStdString(expected.string())).convertToFormat(QImage::Format_RGB888);
    const QImage& got = pages[0].image;
    // A size mismatch ends the test here, since the loop below takes its bounds from the printed
    // page alone.
    ASSERT_EQ(got.size(), want.size());
    // The printed page is the rendered one moved by the print mapping's origin.
    const DevicePoint o = PrintOrigin(600, 600, kDefaultPrintOffset, kDefaultPrintOffset,
                                      templates_[0].originX, templates_[0].originY);
    int differing = 0, coloured = 0;
    for (int y = 0; y + o.y < got.height(); y += 3)
        for (int x = 0; x + o.x < got.width(); x += 3) {
            // With an origin of (10, 20), the rendered pixel (0, 0) is compared with the printed
            // pixel (10, 20). Every third pixel in each direction is enough, about one in nine.
            const QRgb a = got.pixel(x + o.x, y + o.y), b = want.pixel(x, y);
            // A channel may be off by 3; from 4 on, the pixel counts as different.
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 ||
                std::abs(qBlue(a) - qBlue(b)) > 3)
                ++differing;
            if (b != qRgb(255, 255, 255)) ++coloured;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(coloured, 1000);  // the comparison saw the label, not only white paper

    // The serial field advanced, so the label was saved back under its own name.
    EXPECT_EQ(SerialOf(label), kFirstSerial + 1);
    // Shows that the save did not go to a lower-case copy of the name.
    EXPECT_FALSE(fs::exists(files_ / "disc label.qlb"));
}

TEST_F(PrintModeProcess, LabelWithoutDataFieldsIsNotWrittenAndNoSettingsAreWritten) {
    const fs::path label = MakeLabel("plain.qlb", false);
    std::error_code ec;
    fs::remove_all(root_ / "config", ec);  // the label's own save wrote nothing there, but be sure
    struct stat before {};
    ASSERT_EQ(::stat(label.c_str(), &before), 0);
    const auto run = Print(kPrinter, label);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(label.c_str(), &after), 0);
    // A save that replaces the file shows in the inode number, one that rewrites it in place shows
    // in the time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Print mode leaves the user's profile and the printer settings files alone.
    std::vector<std::string> written;
    // A folder that does not exist sets the error code and ends its loop, which counts as nothing
    // written.
    for (const char* folder : {"config", "data"})
        for (auto it = fs::recursive_directory_iterator(root_ / folder, ec); !ec && it != fs::end(it); ++it)
            if (it->is_regular_file()) written.push_back(it->path().string());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(PrintModeProcess, PictureIsPrintedUnderItsFileNameAndNothingIsSaved) {
    const fs::path picture = files_ / "disc art.png";
    QImage art(64, 64, QImage::Format_RGB32);
    art.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(art.save(QString::fromStdString(picture.string())));
    const auto before = fs::last_write_time(picture);
    // The number of entries, taken again after the run, reveals a label saved beside the picture.
    const auto files = std::distance(fs::directory_iterator(files_), fs::directory_iterator());

    const auto run = Print(kPrinter, picture);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int id = JobIdOf(run);
    ASSERT_GT(id, 0);
    const auto jobs = Jobs(kPrinter);
    ASSERT_FALSE(jobs.empty());
    // Jobs of earlier tests may still be queued, so only the last one is looked at.
    EXPECT_EQ(jobs.back().id, id);
    EXPECT_EQ(jobs.back().title, "Glimmerpad Label : disc art.png");
    EXPECT_EQ(ReadRaster(JobDocument(id)).size(), 1u);
    EXPECT_EQ(fs::last_write_time(picture), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(files_), fs::directory_iterator()), files);
}

TEST_F(PrintModeProcess, FailuresExitWithTheirCodeAndPrintNothing) {
    const fs::path label = MakeLabel("label.qlb");
    const fs::path truncated = files_ / "truncated.qlb";
    {
        // Keeps the first half of a valid label, so the file begins correctly and breaks off. The
        // temporary output stream is closed at the end of its statement, before the program reads
        // the file.
        std::ifstream in(label, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::ofstream(files_ / "empty.qlb").close();
    std::ofstream(files_ / "foreign.qlb") << "something else entirely";
    std::ofstream(files_ / "not a picture.png") << "no picture here";
    // Code 1 is for an unknown printer, 2 for a queue that refuses the job and 3 for a file that
    // cannot be loaded. The first two cases use a good label, so that the printer is the only
    // reason to fail.
    struct Case {
        const char* printer;
        fs::path file;
        int exitCode;
    } cases[] = {
        {"NoSuchPrinter", label, 1},
        {kRefusing, label, 2},
        {kPrinter, truncated, 3},
        {kPrinter, files_ / "empty.qlb", 3},
        {kPrinter, files_ / "foreign.qlb", 3},
        {kPrinter, files_ / "missing.qlb", 3},
        {kPrinter, files_ / "not a picture.png", 3},
    };
    const std::size_t queued = Jobs(kPrinter).size();
    for (const auto& c : cases) {
        const auto run = Print(c.printer, c.file);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.printer << " " << c.file << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.file;
        EXPECT_FALSE(run.err.empty()) << c.file << ": the reason goes to standard error";
    }
    EXPECT_EQ(Jobs(kPrinter).size(), queued);
    EXPECT_TRUE(Jobs(kRefusing).empty());
    // The unknown and the refusing printer were both given this label, and a failed print must not
    // use up a serial.
    EXPECT_EQ(SerialOf(label), kFirstSerial);
}

// Each run has to read the serial, print and save without the other coming between. If both read
// 41 before either saved, both would store 42, and the expected 43 would not be reached.
TEST_F(PrintModeProcess, ConcurrentRunsOnOneLabelAdvanceItsSerialTwice) {
    const fs::path label = MakeLabel("shared.qlb");
    QProcess first, second;
    const std::vector<std::string> args = {"-PRINTER", kPrinter, "-PRINT", label.string()};
    test::StartProgram(first, Program(), args, cupsd_->Server());
    test::StartProgram(second, Program(), args, cupsd_->Server());
    const auto a = test::Finish(first), b = test::Finish(second);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Two outputs without a valid job line would both give 0 and fail here too.
    EXPECT_NE(JobIdOf(a), JobIdOf(b));
    EXPECT_EQ(SerialOf(label), kFirstSerial + 2);
}

TEST_F(PrintModeProcess, PrintWithoutPrinterPrintsNothing) {
    const fs::path label = MakeLabel("alone.qlb");
    const std::size_t queued = Jobs(kPrinter).size();
    // Without a printer the program starts its window: give it a platform and close it.
    QProcess process;
    auto env = test::HeadlessEnvironment(cupsd_->Server());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(Program().string()),
                  {"-PRINT", QString::fromStdString(label.string())});
    ASSERT_TRUE(process.waitForStarted());
    // False means that the time ran out with the process still running, which is what is wanted
    // here.
    EXPECT_FALSE(process.waitForFinished(1500)) << "the window stays open until closed";
    process.terminate();
    const auto run = test::Finish(process, 10000);
    // No job line, and no path line either: a label opened from the command line is not
    // announced.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Jobs(kPrinter).size(), queued);
    EXPECT_EQ(SerialOf(label), kFirstSerial);
}

}  // namespace
}  // namespace brisquel::designer
