/*
 * Binds or connects a socket by a file path, also when that path is too long for a socket address.
 * Both public functions pass their system call as a lambda to one helper, which tries the whole
 * path first and goes through an open descriptor of the folder only when that does not fit.
 */
#include "platform/ipc/SocketFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ipc/UniqueFd.h"

namespace brisquel::ipc {
namespace {

bool Fill(const std::string& text, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // The test is >= because the last byte must stay the zero set above: a path of 108 bytes no
    // longer fits.
    if (text.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, text.data(), text.size());
    return true;
}

// Runs `call` (bind or connect) with an address naming `path`.
template <typename Call>
int WithAddress(const std::filesystem::path& path, Call call) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    sockaddr_un address;
    if (Fill(path.native(), &address)) return call(address);
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == ".." || name.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const std::filesystem::path parent = path.parent_path();
    const UniqueFd folder(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return -1;
    // With descriptor 12 the prefix "/proc/self/fd/12/" takes 17 of the 107 bytes and leaves 90
    // for the name. `folder` must stay open until call() has returned, since the kernel resolves
    // the path through it.
    if (!Fill("/proc/self/fd/" + std::to_string(folder.get()) + "/" + name.native(), &address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return call(address);
}

}  // namespace

int BindSocketFile(int socket, const std::filesystem::path& path) {
    return WithAddress(path, [socket](const sockaddr_un& address) {
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
}

int ConnectSocketFile(int socket, const std::filesystem::path& path) {
    return WithAddress(path, [socket](const sockaddr_un& address) {
        return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
}

}  // namespace brisquel::ipc
