#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace brisquel::test {

// How far a program's read of a file has come: the file position of a descriptor open on it
// in any process this user may look at (/proc/PID/fdinfo), as a sequential read moves it.
class ReadPosition {
public:
    explicit ReadPosition(const std::filesystem::path& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0) {
            device_ = info.st_dev;
            inode_ = info.st_ino;
        }
    }

    // The furthest position of a descriptor open on the file (a program holding it open as
    // well, unread, does not hide the read); nothing while none is open on it.
    std::optional<std::uint64_t> Now() const {
        DIR* processes = ::opendir("/proc");
        if (!processes) return std::nullopt;
        std::optional<std::uint64_t> furthest;
        while (const dirent* process = ::readdir(processes)) {
            if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
            const std::string folder = std::string("/proc/") + process->d_name + "/fd";
            DIR* fds = ::opendir(folder.c_str());
            if (!fds) continue;
            while (const dirent* fd = ::readdir(fds)) {
                if (fd->d_name[0] == '.') continue;
                if (const auto at = At(folder + "/" + fd->d_name); at && (!furthest || *at > *furthest))
                    furthest = at;
            }
            ::closedir(fds);
        }
        ::closedir(processes);
        return furthest;
    }

private:
    // The position of the descriptor at /proc/PID/fd/N when it is open on the file.
    std::optional<std::uint64_t> At(const std::string& link) const {
        struct stat info {};
        if (::stat(link.c_str(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_)
            return std::nullopt;
        std::string fdinfo = link;
        fdinfo.replace(fdinfo.rfind("/fd/"), 4, "/fdinfo/");
        std::ifstream in(fdinfo);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("pos:", 0) == 0) return std::strtoull(line.c_str() + 4, nullptr, 10);
        return std::nullopt;
    }

    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace brisquel::test
