#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::ipc {

// Connects to `path`, waiting while its server's queue of connections is full (EAGAIN) for up
// to `wait` on `clock`, so that a flood of other users' connects costs a client a delay and not
// its request. Each try waits in the kernel for room (woken as the server takes a connection)
// for at most kRoomSlice, then the clock decides whether to try again; a clock that did not
// move meanwhile (a test's) is moved on by the slice. Any other failure (nobody serves, no
// socket file) ends it at once, as does `abandon` once it is set. `errorNumber` gets the last
// errno: EAGAIN when the wait was spent.
inline constexpr std::chrono::milliseconds kRoomSlice{100};

std::optional<SeqPacketSocket> ConnectWaiting(const std::filesystem::path& path,
                                              std::chrono::milliseconds wait, Clock& clock = SystemClock(),
                                              const std::atomic<bool>* abandon = nullptr,
                                              int* errorNumber = nullptr, std::string* error = nullptr);

}  // namespace brisquel::ipc
