/*
 * Gives the end-to-end tests their shared tools: making input, running the project's programs, and
 * reading back what they left behind. Programs run through RunProgram, which collects their output
 * lines; RunUnitJob, MakeDemoLabelPrinterFile and DriveJobManager build on it and exchange files
 * with the programs in a work folder. Results are then read from logs, the unit's state text, the
 * CUPS queue or printed pictures. Generated data comes from fixed seeds, so a test can make the
 * same bytes again. The two waiting helpers poll every 100 ms up to kStateWait and report a
 * timeout through what they return.
 */
#include "tests/e2e/E2eSupport.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "common/Paths.h"
#include "platform/process/ChildProcess.h"
#include "tests/e2e/VirtualUnitRig.h"

namespace brisquel::test {

bool UnitStateHolds(const VirtualUnitRig& rig, std::size_t unit, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + kStateWait;
    while (rig.UnitRequest(unit, "state").find(text) == std::string::npos) {
        // The limit is tested only after a request without the text, so the state is asked for at
        // least once.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RandomBytes(std::size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    std::mt19937 random(seed);
    // Setting the lowest bit makes each byte odd, so the data holds no zero byte and cannot be
    // mistaken for blank or padded space.
    for (auto& c : data) c = static_cast<char>(random() | 1);
    return data;
}

void WriteRandom(const std::filesystem::path& file, std::size_t bytes, unsigned seed) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << RandomBytes(bytes, seed);
}

std::vector<std::string> EventLogLines(const std::filesystem::path& machine) {
    std::vector<std::string> lines;
    std::error_code failure;
    // With the error code, a machine folder that cannot be opened gives an empty range, and so no
    // lines, instead of an exception. The order in which several logs are visited is not
    // specified.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine, failure)) {
        if (entry.path().filename() != "log.txt") continue;
        std::istringstream text(ReadText(entry.path()));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
    }
    return lines;
}

std::vector<UnitDisc> DiscsOfState(const std::string& stateJson) {
    // The pattern is tied to the exact key order and to JSON without blanks; a disc written in
    // another way is passed over silently. Only "reachedBurner" may be missing. The expression is
    // compiled once, on the first call.
    static const std::regex disc(
        R"re(\{"id":(\d+),"place":"([a-z]+)","medium":"([^"]*)","mediumBytes":(\d+),"picture":(null|"[^"]*")(?:,"reachedBurner":(true|false))?\})re");
    std::vector<UnitDisc> discs;
    for (auto it = std::sregex_iterator(stateJson.begin(), stateJson.end(), disc);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        UnitDisc d;
        d.id = std::stoi(m[1]);
        d.place = m[2];
        d.medium = m[3].str();
        d.mediumBytes = std::stoll(m[4]);
        const std::string picture = m[5];
        // The group still has its quotes: "a.png" is 7 characters long with them, and the 5 from
        // index 1 on are the path. For null, `picture` keeps its default.
        if (picture != "null") d.picture = picture.substr(1, picture.size() - 2);
        // A group that took no part in the match compares as an empty string, so a missing key
        // reads as false.
        d.reachedBurner = m[6] == "true";
        discs.push_back(d);
    }
    return discs;
}

std::filesystem::path MakeDataProject(const std::filesystem::path& folder, int count,
                                      const std::string& discName) {
    const auto files = folder / "files";
    std::string project = "ROOT\n" + discName + "\n";
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. The low bits of such a generator
    // repeat after short periods, so the lowest eight are dropped. Sizes and contents draw on one
    // sequence, so adding or moving a call changes every file after it.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Folders two levels deep, a few files each; names in mixed case, some long, some with
    // blanks, as users name them.
    int made = 0;
    // A full top folder holds 3 * 10 = 30 files. A count of 35 thus fills "Folder 0" and puts 5
    // files into the first subfolder of "Folder 1". A count of 0 leaves a project with only its
    // root.
    for (int top = 0; made < count; ++top) {
        const std::string topName = "Folder " + std::to_string(top);
        project += "FOLDER\n" + topName + "\n";
        for (int sub = 0; sub < 3 && made < count; ++sub) {
            const std::string subName = "sub_" + std::to_string(sub) + "_With a Longer Name";
            project += "FOLDER\n" + subName + "\n";
            std::filesystem::create_directories(files / topName / subName);
            for (int i = 0; i < 10 && made < count; ++i, ++made) {
                const std::string name = "File-" + std::to_string(made) + (i % 3 ? ".txt" : ".BIN");
                const auto path = files / topName / subName / name;
                // Mostly small, every 25th larger than a sector run.
                const std::size_t bytes = made % 25 == 0 ? 150000 + next() % 50000 : next() % 6000;
                // Files 0, 25, 50 and so on have 150000 to 199999 bytes, the others 0 to 5999, so
                // an empty file is possible.
                std::string data(bytes, '\0');
                for (auto& c : data) c = static_cast<char>(next());
                std::ofstream(path, std::ios::binary) << data;
                project += "FILE\n" + name + "\n" + path.string() + "\n";
            }
            project += "ENDFOLDER\n";
        }
        project += "ENDFOLDER\n";
    }
    project += "END\n";
    const auto projectFile = folder / "project.vkd";
    std::ofstream(projectFile, std::ios::binary) << project;
    return projectFile;
}

// Returns the standard output by lines and passes error lines on to the test's own stderr.
// `status` must not be null: it receives the exit code, or -1 when the program did not end by
// exiting, which keeps such an end apart from the exit codes tests compare with.
std::vector<std::string> RunProgram(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, int* status, int timeLimitSeconds) {
    std::vector<std::string> lines;
    process::ChildProcess::Limits limits;
    limits.timeLimit = std::chrono::seconds(timeLimitSeconds);
    const process::Result result = process::RunSeparatingErrors(
        {program, args, {}}, [&](std::string_view line) { lines.emplace_back(line); },
        [](std::string_view line) {
            // A string_view need not end in a zero byte, so the length is given as the precision.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        },
        limits);
    *status = result.outcome == process::Outcome::Exited ? result.exitCode : -1;
    return lines;
}

UnitJobRun RunUnitJob(const std::filesystem::path& bin, const std::filesystem::path& work,
                      const UnitJob& job) {
    // The answers have to be on disk before the program starts; the temporary stream closes with
    // this statement.
    std::ofstream(work / "answers.txt") << job.answers;
    UnitJobRun run;
    RunProgram(bin / "unit-job",
               {"--project", job.project.string(), "--label", job.label.string(), "--quantity",
                std::to_string(job.quantity), "--log", (work / "job.log").string(), "--answers",
                (work / "answers.txt").string()},
               &run.status, job.timeLimitSeconds);
    std::ifstream in(work / "job.log");
    for (std::string line; std::getline(in, line);) {
        // Both keys are 7 characters long. If a key occurs more than once, its last line counts.
        if (line.starts_with("result=")) run.result = line.substr(7);
        if (line.starts_with("failed=")) run.failed = line.substr(7);
        run.log += line + "\n";
    }
    return run;
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    // The search goes on one character after each find, so overlapping occurrences count: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::filesystem::path PortSocket(const std::string& suffix) {
    std::error_code ec;
    // The first entry with the suffix is taken, in whatever order the folder lists them. A missing
    // folder gives an empty path, just as a folder without a match does.
    for (const auto& entry : std::filesystem::directory_iterator(paths::RuntimeFolder() / "qova", ec))
        if (entry.path().string().ends_with(suffix)) return entry.path();
    return {};
}

std::filesystem::path MakeDemoLabelPrinterFile(const std::filesystem::path& bin,
                                               const std::filesystem::path& work,
                                               const std::vector<std::string>& mkdemoArgs, int pictureDpi,
                                               std::string* error) {
    const auto qlb = work / "demo.qlb";
    const auto png = work / "label.png";
    const auto prn = work / "label.prn";
    std::vector<std::string> mkdemo = mkdemoArgs;
    mkdemo.push_back(qlb.string());
    // Each step reads the file the one before it wrote: label design, picture, printer file, and
    // last the printer file decoded to a picture again. The label is rendered at 600 dpi in any
    // case; `pictureDpi` affects only the decoded picture.
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {"mkdemolabel", mkdemo},
        {"glimmerpad-render",
         {"--dpi", "600", "--templates", (bin.parent_path() / "share/brisquel/Templates").string(),
          qlb.string(), png.string()}},
        {"qovas-print", {png.string(), prn.string()}},
        {"prn-dump",
         {prn.string(), "--png", (work / "decoded.png").string(), "--dpi", std::to_string(pictureDpi)}},
    };
    for (const auto& [tool, args] : steps) {
        int status = -1;
        RunProgram(bin / tool, args, &status);
        // A later step would work on a missing or stale file, so the first failure ends the chain.
        // The empty path tells the caller, and `error` names the tool.
        if (status != 0) {
            if (error) *error = tool + " ended with status " + std::to_string(status);
            return {};
        }
    }
    return prn;
}

namespace {

// A picture shrunk to the mean colour of square blocks, stored row by row with three channels side
// by side.
struct Reduced {
    int width = 0, height = 0;
    std::vector<float> values;  // 3 per square
    float At(int x, int y, int c) const { return values[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

// Averaging evens out fine differences such as print dots before pictures are compared. Only whole
// blocks count: 1005 pixels at block 10 give 100 squares, and the last 5 columns are left out.
// `block` must not be 0.
Reduced Reduce(const Rgb_Picture& picture, unsigned block) {
    Reduced out;
    out.width = static_cast<int>(picture.width / block);
    out.height = static_cast<int>(picture.height / block);
    out.values.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0.0f);
    for (int y = 0; y < out.height * static_cast<int>(block); ++y)
        for (int x = 0; x < out.width * static_cast<int>(block); ++x)
            for (int c = 0; c < 3; ++c)
                out.values[((y / block) * out.width + x / block) * 3 + c] +=
                    picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3 + c];
    for (float& v : out.values) v /= static_cast<float>(block * block);
    return out;
}

}  // namespace

std::optional<PictureMatch> MatchPicture(const Rgb_Picture& printed, const Rgb_Picture& design,
                                         unsigned block, int maxShift) {
    // From here on, sizes and shifts are in squares, not pixels: with a block of 10, a dx of 2
    // means the print lies about 20 pixels to the right of the design.
    const Reduced a = Reduce(printed, block), b = Reduce(design, block);
    // Mean difference at a shift; nullopt when the pictures overlap too little there, or when
    // the mean so far is past `bound` (or reaches it, when `reached`): the sum only grows, so
    // that shift cannot be the best one.
    auto meanAt = [&](int dx, int dy, std::optional<double> bound, bool reached) -> std::optional<double> {
        // Design square (x, y) lies on printed square (x + dx, y + dy).
        const int x0 = std::max(0, -dx), x1 = std::min(b.width, a.width - dx);
        const int y0 = std::max(0, -dy), y1 = std::min(b.height, a.height - dy);
        // At least three quarters of the design must be covered each way, or a thin strip that
        // happens to agree could win. With both pictures 100 squares wide, a dx of 10 compares 90
        // columns, while 30 would leave 70 and is refused.
        if (x1 - x0 < b.width * 3 / 4 || y1 - y0 < b.height * 3 / 4) return std::nullopt;
        const double squares = 3.0 * (x1 - x0) * (y1 - y0);
        double total = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) total += std::abs(a.At(x + dx, y + dy, c) - b.At(x, y, c));
            // Tested once a row, and against the full number of squares, so the partial mean can
            // only be too low and no better shift is dropped.
            if (bound && (reached ? total / squares >= *bound : total / squares > *bound))
                return std::nullopt;
        }
        return total / squares;
    };
    // The unshifted mean bounds the best one: a shift above it is never chosen.
    const std::optional<double> unshifted = meanAt(0, 0, std::nullopt, false);
    std::optional<PictureMatch> best;
    for (int dy = -maxShift; dy <= maxShift; ++dy)
        for (int dx = -maxShift; dx <= maxShift; ++dx) {
            // Until a best shift exists, a mean equal to the unshifted one must still pass, or
            // shift (0, 0) itself would be turned away and nothing found. After that only a
            // smaller mean counts, so reaching the best is enough to give up. Of equal shifts, the
            // first in scan order stays.
            const std::optional<double> mean =
                best ? meanAt(dx, dy, best->difference, true) : meanAt(dx, dy, unshifted, false);
            if (mean && (!best || *mean < best->difference)) best = PictureMatch{*mean, dx, dy};
        }
    return best;
}

std::map<int, QueueJob> QueueJobs(const std::string& server, const std::string& queue) {
    std::map<int, QueueJob> out;
    http_t* http =
        httpConnect2(server.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    // A server that does not answer within the 5000 ms looks the same to the caller as a queue
    // without jobs.
    if (http == nullptr) return out;
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, not just the caller's, and CUPS_WHICHJOBS_ALL includes
    // ended ones. On failure the count is -1, so the loop below does not run.
    const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        out[jobs[i].id] = {jobs[i].id,
                           jobs[i].title != nullptr ? jobs[i].title : "",
                           jobs[i].state,
                           static_cast<long>(jobs[i].creation_time),
                           static_cast<long>(jobs[i].processing_time),
                           static_cast<long>(jobs[i].completed_time)};
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return out;
}

// The states of every job the unit's queue was given, oldest first (ids grow with each job).
std::vector<ipp_jstate_t> QueueJobStates(const std::string& server, const std::string& queue) {
    std::vector<ipp_jstate_t> states;
    for (const auto& [id, job] : QueueJobs(server, queue)) states.push_back(job.state);
    return states;
}

// Waits until every job of the queue has ended (the last one may still stream when the
// unit job ends).
std::vector<ipp_jstate_t> EndedJobStates(const std::string& server, const std::string& queue) {
    std::vector<ipp_jstate_t> states;
    const auto until = std::chrono::steady_clock::now() + kStateWait;
    while (std::chrono::steady_clock::now() < until) {
        states = QueueJobStates(server, queue);
        // Canceled, aborted and completed are the highest job states, in this order, so one
        // comparison covers every way to end. An empty list passes too and ends the wait at once.
        if (std::all_of(states.begin(), states.end(),
                        [](ipp_jstate_t s) { return s >= IPP_JSTATE_CANCELED; }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // After a timeout these are the states last seen, some of them not ended, so the caller has to
    // check the values.
    return states;
}

std::vector<std::string> DriveRun::Starting(const std::string& key) const {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.starts_with(key)) found.push_back(line);
    return found;
}

std::string DriveRun::Status(const std::string& row) const {
    // The colon in the key keeps row "1.1" from matching "1.10". The status is what follows the
    // last " | " of the row's first line; the 3 skips that separator.
    for (const auto& line : Starting("row=" + row + ":")) return line.substr(line.rfind(" | ") + 3);
    // A missing row comes back as readable text, so a failed comparison shows which row was not
    // there.
    return "(no row " + row + ")";
}

DriveRun DriveJobManager(const std::filesystem::path& bin, const std::filesystem::path& work,
                         const std::vector<std::string>& args) {
    DriveRun run;
    run.lines = RunProgram(bin / "trundlebay-drive", args, &run.status, 900);
    std::string all;
    for (const auto& line : run.lines) all += line + "\n";
    // Kept so that a failing test can show the whole output; it is written only after the program
    // has ended.
    std::ofstream(work / "drive.txt") << all;
    return run;
}

}  // namespace brisquel::test
