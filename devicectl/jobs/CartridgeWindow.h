#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/process/ChildProcess.h"

namespace rondelinectrl {

// The printer's cartridge-change window, shown to the user during a manual ink change. It
// is open until the user closes it or Close() is called.
class CartridgeWindow {
public:
    virtual ~CartridgeWindow() = default;
    virtual bool IsOpen() const = 0;
    // Asks the window to close and waits until it has gone.
    virtual void Close() = 0;
};

// The name of the printer driver's tool for the user, and the argument that shows the
// cartridge page with the change started.
inline constexpr std::string_view kCartridgeToolName = "qovasui";
inline constexpr std::string_view kCartridgeToolArgument = "--change-cartridges";

// The tool beside the library by the layout rule of installed programs: "../bin/" from the
// library's folder when it is there (an installed tree), else the library's own folder (the
// build tree, where programs and libraries share one folder).
std::filesystem::path DefaultCartridgeTool(const std::filesystem::path& moduleFolder);

// The window as the driver's tool shows it: `<tool> --change-cartridges <queue>` runs as a
// child process of its own; the window is open while the child runs. Close() sends it
// SIGTERM and kills it when it has not ended after a grace of two seconds.
class CartridgeTool final : public CartridgeWindow {
public:
    using Log = std::function<void(std::string_view)>;

    // Nothing when the tool cannot be started (the reason goes to the log).
    static std::unique_ptr<CartridgeTool> Open(const std::filesystem::path& program, const std::string& queue,
                                               Log log);
    ~CartridgeTool() override;
    CartridgeTool(const CartridgeTool&) = delete;
    CartridgeTool& operator=(const CartridgeTool&) = delete;

    bool IsOpen() const override { return open_.load(); }
    void Close() override;

private:
    explicit CartridgeTool(Log log) : log_(std::move(log)) {}

    Log log_;
    brisquel::process::ChildProcess child_;
    std::atomic<bool> open_{false};
    // Starts the child and follows it to its end (a child is started and waited for on one
    // thread).
    std::thread follower_;
};

}  // namespace rondelinectrl
