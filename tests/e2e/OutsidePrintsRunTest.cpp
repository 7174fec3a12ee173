// Prints from other programs while a 3-disc burn-and-print run holds the virtual unit's
// printer, end to end (the unit job, the private scheduler, the monitor daemon and our
// backend): one sent before GO (the library's job start), one 0.5 s after GO, one during the
// first burn, one while a label is held, a 900-page PDF right after it, and one between two
// labels. None lands on a disc; only the one sent before GO was on its way before the run and
// is named in the event log as it is cancelled; every other one is kept at the spooler, with
// the status that says why it waits, and prints after the run; the daemon's count of what it
// kept is the scheduler's; and no label waits at the spooler behind an outside print longer
// than the run gives it (what the label after the 900-page PDF waited is printed).
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "devicectl/jobs/ActionByte.h"
#include "devicectl/jobs/PrinterTrayCheck.h"
#include "driver/plugins/monitor/JobMessage.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::outsideprints {
namespace {

using namespace std::chrono_literals;

constexpr int kDiscs = 3;
constexpr unsigned kActionMs = 250;
constexpr int kProjectFiles = 100;
constexpr int kJobSeconds = 400;
constexpr int kPictureDpi = 150;
constexpr int kLongPdfPages = 900;
// A label must reach the printer within the time the run gives it before it fails its disc;
// what each label took is printed. An outside print ahead of it costs only the moment the
// scheduler takes to hold it at the daemon's request, which stops its filters (it used to
// cost the time its filters took to meet the closed pipe: 33 s for 900 pages, 147 s at a
// load of 60 to 80).
constexpr long kLabelQueueSeconds = rondelinectrl::kHeldLabelWait.count();

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

// The status the job shows (its job-printer-state-message).
std::string JobStatus(const std::string& server, int job) {
    http_t* http =
        httpConnect2(server.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/");
    ipp_attribute_t* attr = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT);
    const char* text = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    std::string status = text != nullptr ? text : "";
    ippDelete(response);
    httpClose(http);
    return status;
}

class OutsidePrintsRun : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        project_ = MakeDataProject(work_, kProjectFiles, "OUTSIDE");
        // The label: a printer file made from the demo label, and what the printer makes of it.
        std::string error;
        label_ = MakeDemoLabelPrinterFile(Bin(), work_, {"--serial", "1"}, kPictureDpi, &error);
        ASSERT_FALSE(label_.empty()) << error;

        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = kDiscs;
        options.actionMs = kActionMs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    bool StateHas(const std::string& text) const {
        return rig_->UnitRequest("state").find(text) != std::string::npos;
    }
    // Waits (up to the run's time) for `reached` while the run goes on.
    bool Await(const std::atomic<bool>& ended, const std::function<bool()>& reached) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kJobSeconds);
        while (!ended && std::chrono::steady_clock::now() < until) {
            if (reached()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return reached();
    }
    // An outside print of `file`: its spooler job.
    int Lp(const std::filesystem::path& file) {
        int status = -1;
        const auto lines = RunProgram("/usr/bin/lp", {"-d", rig_->Queue(), file.string()}, &status);
        EXPECT_EQ(status, 0);
        static const std::regex id(R"(request id is \S+-(\d+) )");
        std::smatch match;
        for (const auto& line : lines)
            if (std::regex_search(line, match, id)) return std::stoi(match[1]);
        ADD_FAILURE() << "lp gave no job id";
        return 0;
    }

    TempRoot root_;
    std::filesystem::path work_, project_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

TEST_F(OutsidePrintsRun, EachOutsidePrintIsKeptForAfterTheRunOrNamedAsCancelledAndNoLabelWaitsBehindOne) {
    const auto page = work_ / "outside.pdf";
    WriteOnePagePdf(page, "0 0 1 rg 60 60 220 220 re f");
    const auto longPdf = work_ / "long.pdf";
    WritePdf(longPdf, "1 0 0 rg 40 40 260 260 re f 0 1 0 rg 100 100 140 140 re f", kLongPdfPages);
    // The run waits after its first printed disc (within the library's patience for a move)
    // until the print sent between two labels is at the spooler.
    const int betweenDiscs = static_cast<int>(rondelinectrl::ActionByte::BetweenDiscs);
    ASSERT_EQ(rig_->UnitRequest("fault hold " + std::to_string(betweenDiscs) + " 60"), "{\"ok\":true}");

    std::map<std::string, int> outside;  // by moment: the spooler job
    outside["before GO"] = Lp(page);
    std::atomic<bool> ended{false};
    int jobStatus = -1;
    std::thread job([&] {
        RunProgram(Bin() / "unit-job",
                   {"--project", project_.string(), "--label", label_.string(), "--quantity",
                    std::to_string(kDiscs), "--log", (work_ / "job.log").string()},
                   &jobStatus, kJobSeconds);
        ended = true;
    });
    const auto labelSent = [&] {
        return CountOf(ReadText(work_ / "job.log"), "robot device=0 kind=81 ") > 0;
    };
    EXPECT_TRUE(Await(ended, [&] {
        return ReadText(work_ / "job.log").find("dllBurnAndPrint starts") != std::string::npos;
    })) << "the job did not start";
    std::this_thread::sleep_for(500ms);
    outside["0.5 s after GO"] = Lp(page);
    EXPECT_TRUE(Await(ended, [&] { return StateHas("\"place\":\"burner\""); })) << "no first burn";
    outside["during the first burn"] = Lp(page);
    EXPECT_TRUE(Await(ended, [&] { return labelSent() && StateHas("\"jobsHeld\":1"); })) << "no label held";
    outside["while a label is held"] = Lp(page);
    outside["900 pages while a label is held"] = Lp(longPdf);
    EXPECT_TRUE(Await(ended, [&] {
        return StateHas("{\"fault\":\"hold\",\"value\":" + std::to_string(betweenDiscs) + ",\"fired\":true}");
    })) << "the run did not reach the move between two discs";
    outside["between labels"] = Lp(page);
    // Each print kept says why it waits, not an error of its own.
    for (const auto& [moment, id] : outside) {
        if (moment == "before GO") continue;
        SCOPED_TRACE(moment + ": job " + std::to_string(id));
        std::string status;
        EXPECT_TRUE(Await(ended, [&] {
            status = JobStatus(rig_->CupsServer(), id);
            return status == monitor::kSentBackStatus;
        })) << status;
    }
    EXPECT_EQ(rig_->UnitRequest("release"), "{\"ok\":true}");
    job.join();

    ASSERT_EQ(jobStatus, 0);
    const std::string jobLog = ReadText(work_ / "job.log");
    EXPECT_NE(jobLog.find("\nresult=1\n"), std::string::npos);
    EXPECT_NE(jobLog.find("\nfailed=0\n"), std::string::npos);  // no disc failed

    // Every disc carries the run's label, dot for dot: no outside print landed on one.
    Rgb_Picture decoded;
    std::string error;
    ASSERT_TRUE(Read_Png((work_ / "decoded.png").string(), decoded, &error)) << error;
    const auto discs = DiscsOfState(rig_->UnitRequest("state"));
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
    for (const UnitDisc& disc : discs) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_EQ(disc.place, "output");
        Rgb_Picture printed;
        ASSERT_TRUE(Read_Png(disc.picture.string(), printed, &error)) << error;
        EXPECT_TRUE(printed.rgb == decoded.rgb && printed.width == decoded.width);
    }

    // After the run every print kept goes to the printer (which holds it for discs to come).
    // What the test asserts is what the daemon and the scheduler decided, not how far a loaded
    // machine got with the pages: a print kept counts once the daemon has let it go to the
    // printer (its log says so) and the scheduler has not cancelled, aborted or held it again
    // (pending, printing, stopped by the printer or completed). The long PDF is cancelled once
    // it prints (its pages would take minutes), and still counts as kept.
    const int longId = outside["900 pages while a label is held"];
    std::map<int, QueueJob> jobs;
    bool longPrinting = false;
    const auto letGo = [&](int id) {
        return ReadText(rig_->LogFolder() / "qovaslm.log")
                   .find("job " + std::to_string(id) + ", kept waiting during a run, goes to the printer") !=
               std::string::npos;
    };
    const auto keptState = [&](int id) {
        if (id == longId && longPrinting) return true;  // cancelled by the test once it printed
        const ipp_jstate_t state = jobs[id].state;
        return (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
                state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_COMPLETED) &&
               letGo(id);
    };
    const auto settled = [&] {
        jobs = QueueJobs(rig_->CupsServer(), rig_->Queue());
        if (!longPrinting && jobs[longId].state == IPP_JSTATE_PROCESSING) {
            longPrinting = true;
            if (http_t* http = httpConnect2(rig_->CupsServer().c_str(), 0, nullptr, AF_UNSPEC,
                                            HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr)) {
                cupsCancelJob2(http, rig_->Queue().c_str(), longId, 0);
                httpClose(http);
            }
        }
        for (const auto& [moment, id] : outside) {
            // The print sent before GO ends either way during the run (or is kept, should the
            // run have taken the printer before its backend started); each other is decided once
            // it is let go.
            if (!keptState(id) && (moment != "before GO" || jobs[id].state < IPP_JSTATE_CANCELED))
                return false;
        }
        return true;
    };
    // A safety net a loaded two-core machine meets: the daemon lets the prints go as the run's
    // claim ends.
    const auto until = std::chrono::steady_clock::now() + kStateWait;
    while (!settled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    const auto events = EventLogLines(rig_->Folder());
    int kept = 0;
    for (const auto& [moment, id] : outside) {
        SCOPED_TRACE(moment + ": job " + std::to_string(id) + ", state " + std::to_string(jobs[id].state));
        const auto named = std::count_if(events.begin(), events.end(), [&](const std::string& line) {
            return line.find("Print job " + std::to_string(id) + " (") != std::string::npos;
        });
        if (moment != "before GO") {
            EXPECT_TRUE(keptState(id));
        }
        if (keptState(id)) {
            ++kept;
            EXPECT_EQ(named, 0);
        } else {
            // Dropped at the printer as the run took it: only what was on its way before the
            // run, named once. The scheduler shows it cancelled, or completed when all its data
            // had gone out before the printer dropped it.
            EXPECT_EQ(moment, "before GO");
            EXPECT_TRUE(jobs[id].state == IPP_JSTATE_CANCELED || jobs[id].state == IPP_JSTATE_COMPLETED);
            EXPECT_EQ(named, 1);
        }
    }
    EXPECT_GE(kept, static_cast<int>(outside.size()) - 1);
    const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
    EXPECT_NE(daemonLog.find(std::to_string(kept) + " print(s) kept waiting go on"), std::string::npos)
        << daemonLog;
    EXPECT_EQ(CountOf(daemonLog, "kept waiting during a run, goes to the printer"), kept) << daemonLog;

    // No label waited at the spooler behind an outside print.
    bool afterLong = false;
    for (const auto& [id, queued] : jobs) {
        if (std::any_of(outside.begin(), outside.end(),
                        [&](const auto& entry) { return entry.second == id; }))
            continue;
        SCOPED_TRACE("label job " + std::to_string(id));
        EXPECT_EQ(queued.state, IPP_JSTATE_COMPLETED);
        EXPECT_LE(queued.processing - queued.created, kLabelQueueSeconds);
        std::fprintf(stderr, "label job %d: %ld s at the spooler before it started, %ld s in all\n", id,
                     queued.processing - queued.created, queued.completed - queued.created);
        if (id > longId && !afterLong) {
            afterLong = true;
            std::fprintf(stderr, "the label after the %d-page PDF waited %ld s at the spooler (load %s)\n",
                         kLongPdfPages, queued.processing - queued.created,
                         ReadText("/proc/loadavg").c_str());
            RecordProperty("label_after_long_pdf_s", static_cast<int>(queued.processing - queued.created));
        }
    }
    EXPECT_TRUE(afterLong) << "no label after the long PDF";
}

}  // namespace
}  // namespace brisquel::test::outsideprints
