/*
 * Locates the cartridge tool and runs it as a child process that a single follower thread starts
 * and waits for. Open blocks on a promise until that thread knows whether the start worked, so the
 * caller gets a started tool or nullptr. After that the atomic open_ carries the state between the
 * threads: set after the start, cleared when the child has ended. Close cancels the child and
 * joins the thread, and the destructor goes through Close because the thread uses the object by
 * plain pointer.
 */
#include "devicectl/jobs/CartridgeWindow.h"

#include <future>
#include <system_error>

namespace rondelinectrl {

std::filesystem::path DefaultCartridgeTool(const std::filesystem::path& moduleFolder) {
    // A path with a trailing separator has no filename, so "/opt/x/lib/" is first cut to
    // "/opt/x/lib"; its parent then gives "/opt/x/bin" for the installed tool.
    const std::filesystem::path folder =
        moduleFolder.has_filename() ? moduleFolder : moduleFolder.parent_path();
    const auto installed = folder.parent_path() / "bin" / kCartridgeToolName;
    std::error_code ec;
    // The error_code form of exists does not throw, so a path that cannot be checked counts as
    // absent.
    if (folder.filename() != "bin" && std::filesystem::exists(installed, ec)) return installed;
    return folder / kCartridgeToolName;
}

std::unique_ptr<CartridgeTool> CartridgeTool::Open(const std::filesystem::path& program,
                                                   const std::string& queue, Log log) {
    std::unique_ptr<CartridgeTool> tool(new CartridgeTool(std::move(log)));
    brisquel::process::StartInfo info;
    info.program = program;
    info.arguments = {std::string(kCartridgeToolArgument), queue};
    std::promise<bool> started;
    std::future<bool> startedResult = started.get_future();
    CartridgeTool* self = tool.get();
    // The promise goes with the thread: it may still be inside set_value when Open returns.
    self->follower_ = std::thread([self, info = std::move(info), started = std::move(started)]() mutable {
        brisquel::process::Result failure;
        if (!self->child_.Start(info, &failure)) {
            if (self->log_) self->log_("Cannot start " + info.program.string() + ": " + failure.error);
            started.set_value(false);
            return;
        }
        // Set before the promise, so that Open cannot return a window that still reads as closed
        // because its thread was late.
        self->open_.store(true);
        started.set_value(true);
        const auto onLine = [self](std::string_view line) {
            if (self->log_) self->log_(line);
        };
        brisquel::process::ChildProcess::Limits limits;
        limits.killGrace = std::chrono::seconds(2);
        self->child_.Wait(onLine, limits);
        self->open_.store(false);
    });
    if (!startedResult.get()) {
        self->follower_.join();
        return nullptr;
    }
    return tool;
}

CartridgeTool::~CartridgeTool() {
    Close();
}

void CartridgeTool::Close() {
    // After the first Close the thread is no longer joinable, so a second call, such as the
    // destructor's, does nothing.
    if (!follower_.joinable()) return;
    child_.Cancel();
    follower_.join();
}

}  // namespace rondelinectrl
