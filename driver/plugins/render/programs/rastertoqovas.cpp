// rastertoqovas: the scheduler's filter from CUPS raster (8-bit RGB, chunked) to the
// printer's command stream.
//
//   rastertoqovas job-id user title copies options [file]
//
// The raster comes from `file` or standard input; the stream goes to standard output.
// `copies` copies of the pages are printed in one job when the raster is the job's own
// document; a job of another type had its copies made before it was rasterised.
// Messages to the scheduler go to standard error, one prefixed line each.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/render/ColorDataPath.h"
#include "driver/plugins/render/FilterHooks.h"
#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"
#include "platform/spooler/CupsSpooler.h"

namespace {

std::atomic<bool> g_cancelled{false};

void OnTerminate(int) {
    g_cancelled = true;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The queue's settings key exists before the first job reads it.
void InstallDefaultsWhenMissing(const std::string& printer, const brisquel::spooler::PrinterInfo& info,
                                const std::shared_ptr<brisquel::settings::LockBudget>& lockBudget) {
    if (printer.empty()) return;
    const brisquel::driver::PrinterSettings settings(printer, lockBudget);
    const auto keyName = settings.SettingsKeyName();
    if (keyName && brisquel::driver::PrinterSettings::KeyExists(*keyName)) return;
    std::string error;
    if (!settings.InstallDefaults(info, &error))
        std::fprintf(stderr, "WARNING: The printer's settings could not be set up: %s\n", error.c_str());
}

constexpr const char* kRasterType = "application/vnd.cups-raster";
constexpr unsigned long kMaxCopies = 9999;  // the scheduler's own limit

// The copies argument; anything but a count from 1 up is one copy.
unsigned Copies(const char* argument) {
    char* end = nullptr;
    const unsigned long copies = std::strtoul(argument, &end, 10);
    if (end == argument || *end != '\0' || copies < 1 || argument[0] == '-') return 1;
    return static_cast<unsigned>(std::min(copies, kMaxCopies));
}

int Run(int argc, char** argv) {
    // The scheduler calls a filter with five or six arguments: a single "--help" is never its
    // call.
    constexpr const char* kUsage = "usage: rastertoqovas job-id user title copies options [file]\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 6 || argc > 7) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    int fd = 0;
    if (argc == 7) {
        fd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "ERROR: The print file %s cannot be opened.\n", argv[6]);
            return 1;
        }
    }
    const std::string type = Env("CONTENT_TYPE");
    unsigned copies = type.empty() || type == kRasterType ? Copies(argv[4]) : 1;
    if (copies > 1 && ::lseek(fd, 0, SEEK_CUR) < 0) {
        std::fputs("WARNING: The raster cannot be read again; one copy is printed.\n", stderr);
        copies = 1;
    }
    int opened = 0;
    const auto open = [&]() -> cups_raster_t* {
        if (opened++ > 0 && ::lseek(fd, 0, SEEK_SET) != 0) return nullptr;
        return cupsRasterOpen(fd, CUPS_RASTER_READ);
    };

    struct sigaction action {};
    action.sa_handler = &OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    const std::string printer = Env("PRINTER");
    brisquel::spooler::PrinterInfo info;
    info.name = printer;
    info.deviceUri = Env("DEVICE_URI");
    // Every write of the job's settings, set-up included, shares one short wait for the keys'
    // locks: the job's data never waits on a lock another filter holds.
    const auto lockBudget =
        std::make_shared<brisquel::settings::LockBudget>(brisquel::driver::FilterHooks::kLockBudget);
    InstallDefaultsWhenMissing(printer, info, lockBudget);

    brisquel::driver::RenderJobSetup setup;
    setup.queue.bidi = brisquel::driver::IsBidiPrinter(info);
    setup.queue.remote = brisquel::driver::IsRemotePrinter(info);
    setup.queue.networkPort = brisquel::driver::IsNetworkPort(info.deviceUri);
    setup.colorDataPath = brisquel::driver::JobColorDataPath();
    setup.jobId = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    setup.outputFd = 1;
    brisquel::driver::FilterHooks hooks(printer, info.deviceUri, setup.queue.remote, setup.jobId, lockBudget);
    hooks.SetCancel(&g_cancelled);
    // The scheduler that runs the filter holds the job (it names its own socket to its
    // filters): the checks before printing may delete it. Its description of the queue has
    // the driver's name. A filter run by hand, or by a chain with no scheduler that knows the
    // queue, has no job to check or delete.
    const std::string server = Env("CUPS_SERVER");
    brisquel::spooler::CupsSpooler spooler(server);
    if (!printer.empty() && !server.empty()) {
        if (const auto known = spooler.GetPrinter(printer)) {
            brisquel::spooler::PrinterInfo queue = info;
            queue.makeAndModel = known->makeAndModel;
            hooks.SetSpooler(spooler, queue);
        }
    }

    brisquel::driver::RasterJobResult result;
    {
        brisquel::driver::RenderJob job(setup, hooks);
        result = brisquel::driver::RunRasterJob(open, copies, job, g_cancelled, stderr);
    }
    if (fd != 0) ::close(fd);
    return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    std::setbuf(stderr, nullptr);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR: Out of memory.\n", stderr);
        return 1;
    }
}
