#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace brisquel::sim {

// The control socket of the virtual unit: an AF_UNIX stream socket (mode 0600) that takes one
// request line per connection and answers with one line. Serves on a thread of its own.
class ControlServer {
public:
    using Handler = std::function<std::string(std::string_view)>;
    static constexpr std::size_t kMaxRequestBytes = 4096;

    explicit ControlServer(Handler handler) : handler_(std::move(handler)) {}
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Listen(const std::filesystem::path& path, std::string* error = nullptr);
    void Start();
    void Stop();

    // Sends one request to the server at `path`; the reply line, or nullopt with the reason.
    static std::optional<std::string> Send(const std::filesystem::path& path, std::string_view request,
                                           std::string* error = nullptr);

private:
    void Serve();
    void Answer(int client);

    Handler handler_;
    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brisquel::sim
