// 20 MB of printer commands through the backend program, the monitor daemon and a socket port
// to the virtual printer, against the same bytes written straight to the printer's socket in
// the same run. The job's fixed costs (the printer's wake-up pause at its start, the job-end
// exchange) are the printer's, not the path's: the rate compared is that of the job's data,
// from its first byte at the printer to its last; the whole job's rate is shown beside it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "driver/plugins/monitor/MonitorDaemon.h"
#include "platform/ipc/SocketFile.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/NullSpooler.h"

extern char** environ;

namespace {

using namespace brisquel;
using Steady = std::chrono::steady_clock;

constexpr std::size_t kJobBytes = 20u << 20;
constexpr std::size_t kSwath = 60000;

std::vector<std::uint8_t> Stream() {
    std::mt19937 random(1);
    std::vector<std::uint8_t> out;
    while (out.size() + 8 + kSwath < kJobBytes) {
        const std::uint8_t head[8] = {
            0x1B, 0x46, 0x00, static_cast<std::uint8_t>(kSwath >> 8), static_cast<std::uint8_t>(kSwath),
            0,    0,    0};
        out.insert(out.end(), head, head + 8);
        for (std::size_t i = 0; i < kSwath; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    }
    out.insert(out.end(), monitor::kJobEndCommand.begin(), monitor::kJobEndCommand.end());
    return out;
}

class Queues final : public brisquel::test::NullSpooler {
public:
    explicit Queues(std::string port) {
        info_.name = "Bench";
        info_.deviceUri = std::move(port);
    }
    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override {
        return std::vector{info_};
    }
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override { return info_; }

private:
    spooler::PrinterInfo info_;
};

// The printer, its socket and the daemon, in a folder of their own.
struct Rig {
    Rig() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ::setenv("BRISQUEL_ROOT", folder.c_str(), 1);
        socket = folder / "p";
        // The times are written before the count that the bench thread waits on.
        handlers.command = [this](std::span<const std::uint8_t> bytes) {
            const auto now = Steady::now();
            if (received == 0) first = now;
            last = now;
            received += bytes.size();
        };
        printer = std::make_unique<sim::SocketPrinter>(status, handlers);
        printer->Listen(socket);
        printer->Start();
        queues = std::make_shared<Queues>("qovas:" + socket.string());
        daemon = std::make_unique<monitor::MonitorDaemon>(queues, monitor::LanguageMonitor::Options{});
        daemon->Start();
        file = folder / "job.prn";
        const auto bytes = Stream();
        size = bytes.size();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Rig() {
        daemon.reset();
        printer.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Reset() { received = 0; }
    double DataSeconds() const { return std::chrono::duration<double>(last - first).count(); }

    std::filesystem::path folder, socket, file;
    std::size_t size = 0;
    sim::StatusPrinter status;
    sim::SocketPrinter::Handlers handlers;
    std::unique_ptr<sim::SocketPrinter> printer;
    std::shared_ptr<Queues> queues;
    std::unique_ptr<monitor::MonitorDaemon> daemon;
    std::atomic<std::size_t> received{0};
    Steady::time_point first, last;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

double directRate = 0;
double directPieceRate = 0;

void WaitReceived(Rig& rig) {
    while (rig.received < rig.size) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The same bytes written straight to the socket in pieces of at most `piece` bytes (0: all at
// once). The monitor writes a job to its port 4096 bytes at a time, so the second row is the
// fastest any path through it can go.
void DirectToSocket(benchmark::State& state, std::size_t piece, double* rate) {
    Rig& rig = TheRig();
    std::ifstream in(rig.file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double seconds = 0;
    for (auto _ : state) {
        rig.Reset();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto start = Steady::now();
        if (ipc::ConnectSocketFile(fd, rig.socket) != 0) {
            state.SkipWithError("cannot connect to the printer");
            return;
        }
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t size = piece == 0 ? bytes.size() - done : std::min(piece, bytes.size() - done);
            const ssize_t n = ::send(fd, bytes.data() + done, size, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        WaitReceived(rig);
        seconds += std::chrono::duration<double>(Steady::now() - start).count();
        ::close(fd);
    }
    *rate = static_cast<double>(rig.size) * static_cast<double>(state.iterations()) / seconds / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(rig.size) * state.iterations());
    state.counters["MB/s"] = *rate;
}

void BM_DirectToSocket(benchmark::State& state) {
    DirectToSocket(state, 0, &directRate);
}

void BM_DirectToSocketInPortPieces(benchmark::State& state) {
    DirectToSocket(state, 4096, &directPieceRate);
}

void BM_BackendDaemonSocketPort(benchmark::State& state) {
    Rig& rig = TheRig();
    const std::string backend = std::string(BRISQUEL_BENCH_BIN_DIR) + "/qovas";
    double dataSeconds = 0, jobSeconds = 0;
    for (auto _ : state) {
        rig.Reset();
        std::vector<std::string> args = {backend, "1", "bench", "job", "1", "", rig.file.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"DEVICE_URI=qovas:" + rig.socket.string(), "PRINTER=Bench"};
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const auto start = Steady::now();
        pid_t pid = -1;
        if (::posix_spawn(&pid, backend.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("cannot start the backend");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        jobSeconds += std::chrono::duration<double>(Steady::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || rig.received != rig.size) {
            state.SkipWithError("the job did not print");
            return;
        }
        dataSeconds += rig.DataSeconds();
    }
    const double n = static_cast<double>(state.iterations());
    const double dataRate = static_cast<double>(rig.size) * n / dataSeconds / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(rig.size) * state.iterations());
    state.counters["data MB/s"] = dataRate;
    state.counters["job MB/s"] = static_cast<double>(rig.size) * n / jobSeconds / 1e6;
    if (directRate > 0) state.counters["data rate / direct"] = dataRate / directRate;
    if (directPieceRate > 0)
        state.counters["data rate / direct in 4096-byte pieces"] = dataRate / directPieceRate;
}

BENCHMARK(BM_DirectToSocket)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectToSocketInPortPieces)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackendDaemonSocketPort)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
