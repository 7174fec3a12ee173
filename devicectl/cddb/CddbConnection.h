#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "devicectl/cddb/CddbTypes.h"

struct addrinfo;

namespace brisquel::cddb {

// Looks a host name up, as getaddrinfo does (same arguments, same result; the list is freed
// with freeaddrinfo). Empty: getaddrinfo itself.
using Resolver =
    std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** found)>;

// One TCP connection to a CDDB server: a non-blocking socket that every wait bounds with
// poll(). Owns the descriptor (closed on destruction). One thread at a time.
class CddbConnection {
public:
    CddbConnection() = default;
    ~CddbConnection();
    CddbConnection(CddbConnection&& other) noexcept;
    CddbConnection& operator=(CddbConnection&& other) noexcept;
    CddbConnection(const CddbConnection&) = delete;
    CddbConnection& operator=(const CddbConnection&) = delete;

    // Connects to host (a dotted address or a name) and port, trying each address the name
    // resolves to, until `deadlineMs` on `clock`. A name that does not resolve gives
    // InvalidArgument; a lookup still running at the deadline gives TimedOut (it finishes on
    // its own thread and its result is dropped).
    CddbError Connect(const std::string& host, std::uint16_t port, const Clock& clock,
                      std::uint64_t deadlineMs, Resolver resolve = {});

    // Sends all bytes before the deadline.
    CddbError SendAll(std::string_view bytes, const Clock& clock, std::uint64_t deadlineMs);

    enum class Wait { Readable, TimedOut, Failed };
    // Waits up to `timeoutMs` for bytes (or the peer's close) to read.
    Wait WaitReadable(std::uint32_t timeoutMs);

    // Reads what is there: the count, 0 when the peer has closed, -1 on an error, -2 when
    // nothing was there after all.
    std::ptrdiff_t Read(std::span<char> buffer);

    bool IsOpen() const { return fd_ >= 0; }
    void Close();

private:
    int fd_ = -1;
};

}  // namespace brisquel::cddb
