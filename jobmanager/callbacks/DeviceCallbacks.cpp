/*
 * Builds the three callback records, each bound to this object, through which the library's
 * start-up, unit and disc events reach their handlers. The handlers in turn lean on the helpers
 * here: a question put through the GUI, a trace line, and the ink level that the ink check
 * compares with its limit. The counters read back here are atomics that the disc events set.
 */
#include "jobmanager/callbacks/DeviceCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/TraceWriter.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/CommandRunners.h"

namespace brisquel::jobmanager {

DeviceCallbacks::DeviceCallbacks(CRondelineDLL& dll, CallbackUi& ui, RunFlags& flags, RunSettings& settings,
                                 Clock& clock, CallbackOptions options, TraceWriter* trace)
    : dll_(dll),
      ui_(ui),
      flags_(flags),
      settings_(settings),
      clock_(clock),
      options_(std::move(options)),
      trace_(trace),
      progress_(ui),
      runners_(std::make_shared<CommandRunners>()) {}

DeviceCallbacks::~DeviceCallbacks() = default;

RobotCallbackRecord DeviceCallbacks::StartupRecord() {
    return rondelinectrl::MakeRobotCallback<&DeviceCallbacks::DoStartup>(*this);
}

RobotCallbackRecord DeviceCallbacks::RobotRecord() {
    return rondelinectrl::MakeRobotCallback<&DeviceCallbacks::DoProgress>(*this);
}

DiscCallbackRecord DeviceCallbacks::DiscRecord() {
    return rondelinectrl::MakeDiscCallback<&DeviceCallbacks::DoDiscProgress>(*this);
}

// The closure shares ownership of the answer, so the storage lasts as long as either side needs
// it. The result stays empty if the question never ran, and callers comparing it with Yes or Ok
// then take their other branch.
std::optional<ui::PromptAnswer> DeviceCallbacks::Ask(std::string text, ui::PromptButtons buttons) {
    auto answer = std::make_shared<std::optional<ui::PromptAnswer>>();
    CallbackUi* ui = &ui_;
    ui_.Invoke([ui, answer, text = std::move(text), buttons] { *answer = ui->Ask(text, buttons); });
    return *answer;
}

void DeviceCallbacks::Trace(const char* name, std::int32_t device, std::int32_t burner, std::uint32_t kind,
                            std::uint32_t code, std::uint32_t value) const {
    if (!trace_ || !trace_->IsOn()) return;
    char line[160];
    // Unit events pass -1 as the burner, which drops that column from the line.
    if (burner < 0) {
        std::snprintf(line, sizeof line, "%s %d %u %u %u", name, device, kind, code, value);
    } else {
        std::snprintf(line, sizeof line, "%s %d %d %u %u %u", name, device, burner, kind, code, value);
    }
    trace_->Write(line);
}

int DeviceCallbacks::GetMinInk(std::int32_t device) {
    // Zeroed names read as no cartridge if the call leaves them untouched, and the result is then
    // 100.
    char colour[1024] = {};
    char black[1024] = {};
    double cyan = 0, magenta = 0, yellow = 0, blackLevel = 0;
    dll_.dllGetInkLevels(device, colour, sizeof colour, black, sizeof black, &cyan, &magenta, &yellow,
                         &blackLevel);
    double lowest = 100.0;
    if (black[0] != '\0') lowest = blackLevel;
    if (colour[0] != '\0') lowest = std::min({lowest, cyan, magenta, yellow});
    // A level the library could not read must not turn into an undefined conversion.
    if (!std::isfinite(lowest)) lowest = 0;
    // The fraction is cut off: black at 30.0 and cyan at 25.9 give 25, which fails an
    // InkErrorLevel of 5 (limit 25), since the check needs more than the limit.
    return static_cast<int>(std::clamp(lowest, -1.0, 100.0));
}

std::int32_t DeviceCallbacks::InkPromptFlag(int unit) const {
    return units_.at(static_cast<std::size_t>(unit)).inkPromptFlag.load();
}

// Each counter is loaded separately, so a concurrent event can leave the four out of step. An
// index out of range, negative included, throws.
DeviceCallbacks::Counters DeviceCallbacks::CountersOf(int device, int burner) const {
    const Burner& b = burners_.at(static_cast<std::size_t>(device)).at(static_cast<std::size_t>(burner));
    return {b.TrackCount.load(), b.CurrentTrack.load(), b.SectionCount.load(), b.CurrentSection.load()};
}

}  // namespace brisquel::jobmanager
