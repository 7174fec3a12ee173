#pragma once

#include <filesystem>

namespace brisquel::ipc {

// Binds and connects AF_UNIX sockets to socket files, whatever the length of their folder's
// path. An address holds a path of at most 107 bytes; a longer one is reached through a
// descriptor of the socket's folder, as "/proc/self/fd/<n>/<name>", so the process's working
// folder is never changed. That descriptor lives only for the call. The name itself must then
// fit in what is left of the address (at least 82 bytes, more for a low descriptor number),
// else the call fails with ENAMETOOLONG. Both return 0, or -1 with errno (as connect does,
// EAGAIN for a non-blocking socket whose server's queue is full).
int BindSocketFile(int socket, const std::filesystem::path& path);
int ConnectSocketFile(int socket, const std::filesystem::path& path);

}  // namespace brisquel::ipc
