/*
 * Checks that Connect keeps to its absolute deadline even while the name lookup is stuck, and how
 * it reports the outcome of a lookup. A listener on a loopback port takes the connection, and a
 * resolver that waits on a promise replaces the real lookup. One test holds the promise back past
 * the deadline, the other fulfils it beforehand.
 */
#include "devicectl/cddb/CddbConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace brisquel::cddb {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A listening socket on a free loopback port.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0 from the initialiser, so bind picks a free one, which getsockname then
        // reads back.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Nobody calls accept: the kernel completes the handshake for a queued connection, and
        // that is enough for a client to connect.
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A resolver that answers for the loopback address only once released.
struct HangingResolver {
    std::shared_future<void> release;
    std::shared_ptr<std::promise<void>> finished = std::make_shared<std::promise<void>>();

    Resolver Get() {
        // The lambda captures copies, so a lookup that outlasts Connect still owns the future and
        // the promise. A second set_value would throw, so a resolver may be called only once.
        return [release = release, finished = finished](const char*, const char* service,
                                                        const addrinfo* hints, addrinfo** found) {
            release.wait();
            const int result = ::getaddrinfo("127.0.0.1", service, hints, found);
            finished->set_value();
            return result;
        };
    }
};

TEST(CddbConnection, AResolverThatHangsEndsAtTheDeadline) {
    Listener listener;
    std::promise<void> release;
    HangingResolver resolver{release.get_future().share()};
    auto finished = resolver.finished->get_future();
    CddbConnection connection;
    const auto start = SteadyClock::now();
    EXPECT_EQ(connection.Connect("cddb.example", listener.Port(), SystemClock(), SystemClock().NowMs() + 200,
                                 resolver.Get()),
              CddbError::TimedOut);
    const auto took = SteadyClock::now() - start;
    // The deadline lies 200 ms ahead: 150 shows that Connect really waited, and 1000 leaves room
    // for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_FALSE(connection.IsOpen());
    // The lookup ends later on its own thread; its result is dropped.
    release.set_value();
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(CddbConnection, ALookupWithinTheDeadlineConnects) {
    Listener listener;
    std::promise<void> release;
    release.set_value();
    HangingResolver resolver{release.get_future().share()};
    CddbConnection connection;
    EXPECT_EQ(connection.Connect("cddb.example", listener.Port(), SystemClock(), SystemClock().NowMs() + 2000,
                                 resolver.Get()),
              CddbError::None);
    EXPECT_TRUE(connection.IsOpen());
    // A lookup that fails outright gives InvalidArgument, not TimedOut.
    EXPECT_EQ(
        connection.Connect("name.invalid", listener.Port(), SystemClock(), SystemClock().NowMs() + 2000,
                           [](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }),
        CddbError::InvalidArgument);
}

}  // namespace
}  // namespace brisquel::cddb
