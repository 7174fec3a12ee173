#pragma once

// What the disc benchmarks share: a scratch folder of their own below the temporary folder,
// wall-clock seconds, flushing a written file to the disk, and timing a program run.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace brisquel::bench {

// The process's scratch folder ("<prefix>-XXXXXX"), removed at exit.
inline const std::filesystem::path& ScratchFolder(const char* prefix) {
    struct Scratch {
        explicit Scratch(const char* prefix) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
            if (!::mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::filesystem::path path;
    };
    static Scratch scratch(prefix);
    return scratch.path;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline void Flush(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

// Seconds the program took, or 0 when it could not run or failed.
inline double RunSeconds(const std::filesystem::path& program, std::vector<std::string> arguments) {
    process::ChildProcess child;
    process::StartInfo info;
    info.program = program;
    info.arguments = std::move(arguments);
    const auto start = std::chrono::steady_clock::now();
    if (!child.Start(info)) return 0;
    if (!child.Wait([](std::string_view) {}).Succeeded()) return 0;
    return Seconds(start);
}

}  // namespace brisquel::bench
