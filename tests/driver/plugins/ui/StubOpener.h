#pragma once

// A stand-in for xdg-open at the front of PATH for the life of the object: it writes the
// number of its arguments and then each argument, one per line, into a file, so a test sees
// exactly what a browser would have been given.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brisquel::driver::ui::test {

class StubOpener {
public:
    explicit StubOpener(const std::filesystem::path& folder)
        : bin_(folder / "stub-bin"), record_(folder / "opened") {
        std::filesystem::create_directories(bin_);
        const auto program = bin_ / "xdg-open";
        // Written whole, then renamed, so a reader never sees half of it; no tool of the
        // test's path is needed (it may hold nothing else).
        std::ofstream(program) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$#\" \"$@\" > '"
                               << record_.string() << ".part'\nmv '" << record_.string() << ".part' '"
                               << record_.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~StubOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }
    StubOpener(const StubOpener&) = delete;
    StubOpener& operator=(const StubOpener&) = delete;

    // The lines the stub wrote (the count, then the arguments), waiting up to `limit` for
    // them; empty when it never ran.
    std::vector<std::string> Opened(std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void Forget() const { std::filesystem::remove(record_); }

private:
    std::filesystem::path bin_;
    std::filesystem::path record_;
    std::string oldPath_;
};

}  // namespace brisquel::driver::ui::test
