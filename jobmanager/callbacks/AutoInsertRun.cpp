// An auto-insert job's external command, run after each disc with the disc's values in
// its arguments. The command is split into words before anything of the disc goes in, and
// runs as an argument vector: a disc's label or CD-Text can neither add an argument nor
// change the program.
#include <chrono>
#include <memory>
#include <string>

#include "common/Clock.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/AutoInsertCommand.h"
#include "jobmanager/callbacks/CommandRunners.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/process/Process.h"

namespace brisquel::jobmanager {
namespace {

constexpr std::uint32_t kCancelled = rondelinectrl::BurnerResult::Cancelled;
constexpr std::uint32_t kTrayOpenNoDisc = 1;
constexpr int kMaxTracks = 99;
constexpr std::size_t kTextCapacity = 1024;

// A text from a caller buffer of the library: up to its first NUL, never past its end.
std::string BufferText(const char* buffer, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && buffer[n] != '\0') ++n;
    return std::string(buffer, n);
}

}  // namespace

std::uint32_t DeviceCallbacks::ExternalCommand(int device, int burner, const JobRecord* job) {
    const std::size_t slot = static_cast<std::size_t>(device);
    if (job == nullptr || job->ExternalCommand.empty()) {
        // No command: wait for the user to take the disc out of the open tray.
        for (;;) {
            if (flags_.cancel[slot].load() != 0) return kCancelled;
            clock_.SleepFor(std::chrono::milliseconds(1000));
            if (dll_.dllGetBurnerStatus(device, 0) == kTrayOpenNoDisc) return 0;
        }
    }

    std::int32_t hasData = 0;
    DiscPlaceholders values;
    char drive[kTextCapacity] = {}, label[kTextCapacity] = {}, stamp[kTextCapacity] = {};
    char artist[kTextCapacity] = {}, title[kTextCapacity] = {};
    dll_.dllGetDiscInfo(device, burner, &hasData, &values.serial, drive, kTextCapacity, label, kTextCapacity,
                        &values.sizeBytes, stamp, kTextCapacity, artist, kTextCapacity, title, kTextCapacity,
                        &values.trackCount);
    values.drive = BufferText(drive, kTextCapacity);
    values.label = BufferText(label, kTextCapacity);
    values.id = BufferText(stamp, kTextCapacity);
    values.artist = BufferText(artist, kTextCapacity);
    values.title = BufferText(title, kTextCapacity);

    std::string reason;
    const std::optional<AutoInsertCommand> typed = SplitAutoInsertCommand(job->ExternalCommand, &reason);
    if (!typed) {
        Ask("Error starting specified software", ui::PromptButtons::Ok);
        return kCancelled;
    }

    auto filled = [&](const std::optional<std::string>& trackName) {
        AutoInsertCommand command = *typed;
        values.trackName = trackName;
        for (std::string& argument : command.arguments) argument = FillPlaceholders(argument, values);
        return command;
    };

    if (job->ExecuteOncePer == 1) {
        const int tracks = std::min(values.trackCount, kMaxTracks);
        for (int track = 1; track <= tracks; ++track) {
            char file[kTextCapacity] = {}, second[kTextCapacity] = {}, third[kTextCapacity] = {};
            std::int32_t mode = 0, session = 0;
            std::uint64_t size = 0;
            dll_.dllGetTrackInfo(device, burner, file, kTextCapacity, second, kTextCapacity, third,
                                 kTextCapacity, track, &mode, &session, &size);
            const std::uint32_t result = RunCommand(device, filled(BufferText(file, kTextCapacity)));
            if (result != 0) return result;
        }
        return 0;
    }
    return RunCommand(device, filled(std::nullopt));
}

std::uint32_t DeviceCallbacks::RunCommand(int device, const AutoInsertCommand& command) {
    const std::size_t slot = static_cast<std::size_t>(device);
    auto runner =
        std::make_unique<Process>(command.program, command.arguments, command.folder, runners_, trace_);
    const std::uint64_t id = runner->Id();
    // Marked before the start: a quick child may end before run() returns.
    runners_->Start(device, id);
    if (!Process::run(std::move(runner))) {
        runners_->Clear(device);
        Ask("Error starting specified software", ui::PromptButtons::Ok);
        return kCancelled;
    }
    while (runners_->Running(device, id)) {
        // A cancel leaves the child running; only the wait ends.
        if (flags_.cancel[slot].load() != 0) return kCancelled;
        clock_.SleepFor(std::chrono::milliseconds(100));
    }
    return 0;
}

}  // namespace brisquel::jobmanager
