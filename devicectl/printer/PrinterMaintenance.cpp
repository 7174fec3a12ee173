/*
 * Runs a printer's maintenance without a window on the driver's page models, keeping one open run
 * and the stage it has reached. The install action opens the wizard, a kept cartridge that raises
 * no warning leads to the alignment prompt, a successful alignment print to the form, and the
 * form's end back to the sheet. A step called at another stage is refused, so the order of calls
 * matters. Packets go through the monitor's channel on a bidi printer and as raw jobs otherwise.
 * The exchanges of one step share a single deadline.
 */
#include "devicectl/printer/PrinterMaintenance.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/CartridgeWizardModel.h"
#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/CommandFileJob.h"
#include "driver/plugins/common/MaintenanceFlow.h"
#include "driver/plugins/common/MaintenancePrints.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::devicectl {
namespace {

using namespace std::chrono_literals;
using driver::WizardSlot;

// The answer of a dialog's Cancel button.
constexpr int kDialogCancel = 2;
// The shortest wait for a monitor's reply: a step whose budget is nearly spent still gets
// an answer that is already on its way.
constexpr std::chrono::milliseconds kMinimumReplyWait{100};

bool UsesPipeForFiles(bool bidi) {
    return bidi &&
           driver::IsFeatureSupported(static_cast<std::uint32_t>(driver::DriverFeature::FEATURE_BIDI)) != 0;
}

// Nobody sits at the library's windows: every question is answered as cancelled.
driver::MaintenancePrompts NobodyToAsk() {
    driver::MaintenancePrompts prompts;
    prompts.communicationDialog = [] { return kDialogCancel; };
    prompts.message = [](int) {};
    prompts.notAttached = [] {};
    prompts.coverOpen = [] { return kDialogCancel; };
    return prompts;
}

// "No Cartridge" in a slot's list, or its last entry (where the End key lands).
int NoCartridgeEntry(const std::vector<std::uint32_t>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == 0) return static_cast<int>(i);
    }
    // An empty list gives -1, so the caller has to skip such a slot. The lists {5, 0, 7} and {5,
    // 7} both give 1, the first by its zero entry, the second by its last index, 2 - 1.
    return static_cast<int>(entries.size()) - 1;
}

}  // namespace

// One run on one printer: what is open and the printer's ways of being reached.
struct PrinterMaintenance::Run {
    // The steps test this before they touch `wizard` or `form`: `wizard` is filled while the stage
    // is Wizard, `form` while it is Form.
    enum class Stage { Sheet, Wizard, Prompt, Form };

    // Members are built in the order of their declaration, not of this list. `bidi` reads `info`
    // and `settings` reads `printerName`, so both sources must stay declared ahead of their
    // readers.
    Run(spooler::Spooler& spooler, Clock& clock, std::string name, spooler::PrinterInfo printer)
        : spooler(spooler),
          clock(clock),
          printerName(std::move(name)),
          info(std::move(printer)),
          bidi(driver::IsBidiPrinter(info)),
          settings(printerName) {
        if (bidi)
            channel = std::make_unique<driver::PrinterChannel>(printerName, driver::PortName(info), clock);
    }

    // The deadline is an absolute clock time. At its initial 0 a run counts as expired at once, so
    // it has to be set before the first exchange.
    bool Expired() const { return clock.NowMs() >= deadlineMs; }

    // The monitor may take the step's remaining budget to answer, in real time as well.
    void LimitReplyWait() {
        // The difference is unsigned, hence the test before subtracting: a deadline already past
        // gives 0 instead of a huge wait. With 5000 ms left the monitor gets 5000 ms, with 40 ms
        // left it gets the minimum of 100. The channel must exist here; callers check that first.
        const std::uint64_t now = clock.NowMs();
        const auto left = std::chrono::milliseconds(deadlineMs > now ? deadlineMs - now : 0);
        channel->client().SetReplyTimeout(std::max(left, kMinimumReplyWait));
    }

    driver::PrinterChannel::Reply Transact(const driver::BidiPacket& request) {
        driver::PrinterChannel::Reply reply;
        if (!channel) {
            // Without a channel the caller sees the same result as with no monitor running, so it
            // needs no case of its own for printers that are not bidi.
            reply.pipeResult = driver::kPipeNoServer;
            return reply;
        }
        // A spent budget ends the exchange before anything is sent, which keeps a chain of
        // requests from adding one minimum wait after another.
        if (Expired()) {
            reply.pipeResult = driver::kPipeNoAnswer;
            return reply;
        }
        LimitReplyWait();
        return channel->Transact(request);
    }

    // Whether the monitor would take a maintenance print now (request 1016).
    std::uint32_t PrintCheck() {
        if (!channel) return driver::kPipeNoServer;
        if (Expired()) return driver::kPipeNoAnswer;
        LimitReplyWait();
        return channel->PrintCheck();
    }

    driver::ItemResult GetItem(std::uint16_t key) {
        if (!channel || Expired()) return {};
        LimitReplyWait();
        return driver::GetItem(*channel, key);
    }

    driver::PrinterCartridgeReply AskCartridges() {
        const driver::PrinterChannel::Reply reply = Transact(driver::GetAllItemsPacket());
        // The first field is 0 only for a real answer. A reply that failed yet carries result 0 is
        // turned into kPipeNoAnswer, or it would read as an empty but valid report.
        if (!reply.answered) return {reply.pipeResult != 0 ? reply.pipeResult : driver::kPipeNoAnswer};
        // The printer reports codes; a slot it says nothing about holds nothing.
        const auto type = [&reply](std::uint16_t key) {
            const std::optional<std::uint32_t> code = reply.packet.ItemValue(key);
            // Only the low byte of the value is looked up, so 0x0123 is treated as code 0x23.
            return code ? driver::CartridgeTypeFromCode(static_cast<std::uint8_t>(*code)) : 0u;
        };
        return {0, type(driver::items::kDetectedFirst), type(driver::items::kDetectedSecond)};
    }

    bool SendPacket(const driver::BidiPacket& transaction, const driver::BidiPacket& raw) {
        // The two arguments are forms of the same command for the two ways out. On a bidi printer
        // success means that the monitor answered; on the raw way it is the result of handing the
        // job to the spooler.
        if (bidi) return Transact(transaction).answered;
        if (Expired()) return false;
        return driver::SendPacketAsRawJob(spooler, info, raw.bytes());
    }

    bool ResumeJobs() { return settings.ResumePausedJobs(spooler); }

    // The page's asking before an action; nullopt when the action ends there.
    std::optional<driver::BidiPacket> AskForAction(driver::PageAction action) {
        // The page's requests and its print check come back through this run's own methods, so the
        // step's deadline bounds them as well.
        return driver::AskPrinterForAction(
            action, [this](const driver::BidiPacket& request) { return Transact(request); }, NobodyToAsk(),
            {}, [this] { return PrintCheck(); });
    }

    // The hooks capture `this` and must not outlive the run. Moving the unique_ptr that owns the
    // run is harmless, as the run itself stays at its address.
    driver::MaintenancePrintHooks PrintHooks() {
        driver::MaintenancePrintHooks hooks;
        hooks.throughPipe = UsesPipeForFiles(bidi);
        hooks.waitReady = [this] {
            // The wait polls the printer's state, may send wake packets and pauses on the run's
            // clock, so that the pauses use up the budget too.
            const bool ready = driver::WaitForPrinterReady(
                [this] { return GetItem(driver::items::kPrinterState); },
                [this] { Transact(driver::WakePacket(true)); },
                [this](std::chrono::milliseconds pause) { clock.SleepFor(pause); },
                [] { return kDialogCancel; });
            // A printer that stays asleep runs the budget out; that is not ready.
            return ready && !Expired();
        };
        hooks.sendThroughPipe = [this](const std::filesystem::path& file) {
            if (!channel || Expired()) return false;
            LimitReplyWait();
            return channel->SendFile(file);
        };
        hooks.sendAsJob = [this](const std::filesystem::path& file) {
            // The deadline is tested once, before the file is handed to the spooler.
            return !Expired() && driver::SendCommandFile(spooler, printerName, file).ok;
        };
        hooks.retryCancel = [](int) { return false; };
        hooks.filesMissing = [](const char* message) { std::fprintf(stderr, "%s\n", message); };
        return hooks;
    }

    // The wizard's Cancel.
    void CancelWizard() {
        // Also called from the nozzle check, where no wizard was ever filled: the reset then does
        // nothing and resuming the paused jobs is what counts.
        if (bidi) ResumeJobs();
        wizard.reset();
        stage = Stage::Sheet;
    }

    // A reference to the object that PrinterMaintenance holds in `spooler_`. That member is
    // declared before `run_` and so destroyed after it, which keeps the reference valid for the
    // whole run.
    spooler::Spooler& spooler;
    Clock& clock;
    const std::string printerName;
    const spooler::PrinterInfo info;
    const bool bidi;
    const driver::PrinterSettings settings;
    std::unique_ptr<driver::PrinterChannel> channel;  // bidi printers only
    std::uint64_t deadlineMs = 0;

    Stage stage = Stage::Sheet;
    std::optional<driver::CartridgeWizardModel> wizard;
    bool choiceStored = false;  // "Continue >" stored and sent the wizard's choice
    std::unique_ptr<driver::AlignmentFormModel> form;
};

PrinterMaintenance::PrinterMaintenance(std::shared_ptr<spooler::Spooler> spooler, Clock& clock)
    : spooler_(std::move(spooler)), clock_(clock) {}

// Defined here because the unique_ptr can delete a Run only where the type is complete; the header
// just declares it.
PrinterMaintenance::~PrinterMaintenance() = default;

bool PrinterMaintenance::IsOpen() const {
    return run_ != nullptr;
}

void PrinterMaintenance::BeginStep() {
    // Does nothing without a run, so it may be called ahead of the check for one.
    if (run_) run_->deadlineMs = clock_.NowMs() + static_cast<std::uint64_t>(kStepBudget.count());
}

int PrinterMaintenance::OpenProperties(std::string_view printerName, Action action) {
    // Dropped before the printer is looked up: a failed open leaves no run behind, not even the
    // earlier one.
    run_.reset();
    const auto info = spooler_->GetPrinter(printerName);
    if (!info) return 0;
    // The run stays local until the action has succeeded. Each early return below destroys it, and
    // IsOpen stays false.
    auto run = std::make_unique<Run>(*spooler_, clock_, std::string(printerName), *info);
    // Set by hand, as BeginStep works on `run_`, which is still empty here.
    run->deadlineMs = clock_.NowMs() + static_cast<std::uint64_t>(kStepBudget.count());

    if (action == Action::NozzleCheck) {
        // A printer that is not bidi cannot be asked and goes straight to the print.
        if (run->bidi) {
            const auto reply = run->AskForAction(driver::PageAction::NozzleCheck);
            if (!reply) return 0;
            if (driver::AlignmentNeededAfterReply(run->settings, *reply)) {
                // The page shows the cartridge wizard instead, which nobody answers.
                run->CancelWizard();
                return 0;
            }
        }
        if (!driver::RunNozzleCheck(run->settings, run->PrintHooks())) return 0;
        // The stage is still Sheet, so after a nozzle check the wizard, prompt and form steps are
        // refused until a new install action.
        run_ = std::move(run);
        return 1;
    }

    if (run->bidi && !run->AskForAction(driver::PageAction::InstallCartridge)) return 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // The wizard starts from the cartridge types in the settings, with 0 for both as the starting
    // value.
    run->settings.ReadCartridges(&left, &right);
    run->wizard.emplace(driver::GetCartridgeCaps(), left, right);
    run->stage = Run::Stage::Wizard;
    run_ = std::move(run);
    return 1;
}

int PrinterMaintenance::CloseProperties() {
    if (!run_) return 0;
    run_.reset();
    return 1;
}

int PrinterMaintenance::SetInkCartSelection(bool next) {
    if (!run_ || run_->stage != Run::Stage::Wizard) return -1;
    BeginStep();
    Run& run = *run_;
    driver::CartridgeWizardModel& wizard = *run.wizard;
    // Passed to the wizard as a callback, so the printer is asked at the moment the wizard wants
    // to know and within this step's deadline.
    const auto ask = [&run] { return run.AskCartridges(); };

    // Bit 1 stands for the left slot and 2 for the right: both kept give 3, the right one alone
    // gives 2.
    int bits = 0;
    constexpr std::array<std::pair<WizardSlot, int>, 2> kSlots = {
        {{WizardSlot::Left, 1}, {WizardSlot::Right, 2}}};
    for (const auto& [slot, bit] : kSlots) {
        const std::vector<std::uint32_t>& entries = wizard.Entries(slot);
        // Such a slot gets no bit, and NoCartridgeEntry never has to return its -1 as a selection.
        if (entries.empty()) continue;
        // The slot's radio buttons come on only when the printer reports a cartridge there.
        if (wizard.Select(slot, 0, ask) == 0 && wizard.RadiosEnabled(slot)) {
            bits |= bit;
            // A list with a single entry stays on that entry even when `next` is set.
            if (next && entries.size() > 1) wizard.Select(slot, 1, ask);
        } else {
            wizard.Select(slot, NoCartridgeEntry(entries), ask);
        }
    }
    if (bits == 0) {
        run.CancelWizard();
        return 0;
    }

    // The empty function tells Validate that there is no way to ask the printer.
    const int warning = wizard.Validate(run.bidi ? std::function<driver::PrinterCartridgeReply()>(ask)
                                                 : std::function<driver::PrinterCartridgeReply()>());
    // A warning keeps the wizard open: the alignment prompt never comes.
    if (warning != 0) return bits;
    // Left empty for a printer that is not bidi, since only the monitor's channel can carry this
    // exchange.
    std::function<bool(const driver::BidiPacket&)> declareNew;
    if (run.bidi)
        declareNew = [&run](const driver::BidiPacket& packet) { return run.Transact(packet).answered; };
    // The prompt opens whatever Commit returns. Its result is kept because ContinueAlign refuses
    // to print when the choice was not stored and sent.
    run.choiceStored = wizard.Commit(
        run.settings,
        [&run](std::uint32_t left, std::uint32_t right) {
            return run.SendPacket(driver::SetCartridgesPacket(left, right),
                                  driver::SetCartridgesRawPacket(left, right));
        },
        declareNew);
    run.wizard.reset();
    run.stage = Run::Stage::Prompt;
    return bits;
}

int PrinterMaintenance::ContinueAlign() {
    if (!run_ || run_->stage != Run::Stage::Prompt) return 0;
    BeginStep();
    Run& run = *run_;
    // The stage stays at Prompt on this way out, unlike after a print that was tried.
    if (!run.choiceStored || !driver::AlignmentPromptModel(run.settings).ContinueEnabled()) return 0;
    const driver::AlignmentPrintResult printed = driver::RunAlignmentPrint(
        run.settings, run.PrintHooks(),
        [&run]() -> std::optional<std::uint32_t> {
            const driver::ItemResult item = run.GetItem(driver::items::kDeviceIdentifier);
            // A failed read becomes nullopt, so its value is not taken for an identifier.
            if (!item.ok) return std::nullopt;
            return item.value;
        },
        [&run] { return run.ResumeJobs(); });
    if (printed == driver::AlignmentPrintResult::Printed) {
        run.form = std::make_unique<driver::AlignmentFormModel>(run.settings);
        run.stage = Run::Stage::Form;
    } else {
        run.stage = Run::Stage::Sheet;
    }
    // 1 means that the print was tried, not that it went out. GetAlignWindow tells the two apart,
    // as only a printed page opens the form.
    return 1;
}

int PrinterMaintenance::GetAlignWindow() {
    // The query restarts the budget although it exchanges nothing with the printer.
    BeginStep();
    return run_ && run_->stage == Run::Stage::Form ? 1 : 0;
}

int PrinterMaintenance::SetAlignValues(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                       std::uint32_t cartridgeBits) {
    if (!run_ || run_->stage != Run::Stage::Form) return 0;
    BeginStep();
    Run& run = *run_;
    std::vector<std::string> texts(driver::AlignmentFormModel::kSections);
    // The form takes one text per section. Starting from its own initial texts keeps the sections
    // that the caller does not set.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = run.form->InitialText(i);
    texts[0] = std::to_string(a);
    // Both low bits are needed and higher ones are ignored: 3 and 7 set all four sections, 1 or 2
    // only the first.
    if ((cartridgeBits & 3u) == 3u) {
        texts[1] = std::to_string(b);
        texts[2] = std::to_string(c);
        texts[3] = std::to_string(d);
    }
    const std::uint32_t cartridgeClass = run.form->cartridgeClass();
    const bool ok = run.form->Accept(
        texts,
        [&run, cartridgeClass](std::span<const std::uint32_t> values) {
            return run.SendPacket(driver::AlignmentPacket(cartridgeClass, values),
                                  driver::AlignmentRawPacket(cartridgeClass, values));
        },
        run.bidi, [&run] { return run.ResumeJobs(); });
    // The form is gone even when Accept failed, so another try has to start again from
    // OpenProperties.
    run.form.reset();
    run.stage = Run::Stage::Sheet;
    return ok ? 1 : 0;
}

int PrinterMaintenance::CloseAlignValues() {
    if (!run_ || run_->stage != Run::Stage::Form) return 0;
    BeginStep();
    Run& run = *run_;
    run.form->Cancel(run.bidi, [&run] { return run.ResumeJobs(); });
    run.form.reset();
    run.stage = Run::Stage::Sheet;
    return 1;
}

int PrinterMaintenance::CloseWarning(std::string_view printerName) {
    // Needs no open run and leaves one untouched: it looks the printer up itself and uses its own
    // client with the full step budget.
    const auto info = spooler_->GetPrinter(printerName);
    if (!info || !driver::IsBidiPrinter(*info)) return 0;
    // Only the dialogs the driver itself shows for this printer, through its monitor, and as
    // their Cancel: never any window that happens to carry the printer's name.
    driver::PipeClient client(driver::PortName(*info), clock_);
    client.SetReplyTimeout(kStepBudget);
    const std::optional<std::uint32_t> ended = client.CloseDialogs(printerName, true);
    // An empty result and a count of 0 both give 0.
    return ended && *ended > 0 ? 1 : 0;
}

}  // namespace brisquel::devicectl
