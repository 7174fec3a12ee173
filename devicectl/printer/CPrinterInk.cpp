// The cartridges, ink levels and alignment flag of the printer's settings key.
#include <algorithm>

#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/CartridgeModels.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"

namespace brisquel::devicectl {
namespace {

// Percent of a full cartridge left after `used` units; a counter past the capacity leaves 0.
double PercentLeft(std::uint32_t used, std::uint32_t capacity) {
    // The capacity must not be 0; GetInkLevels tests it before calling. With 30 used of 120 this
    // gives 100 - 25 = 75.
    const double left = 100.0 - 100.0 * static_cast<double>(used) / static_cast<double>(capacity);
    // 150 used of 120 comes to -25 before the clamp.
    return std::clamp(left, 0.0, 100.0);
}

// Names and values are matched by index, so the two arrays must keep the same order. A name not in
// the list gives 0, which PercentLeft turns into 100 percent.
std::uint32_t Counter(const driver::InkCounters& counters, std::string_view name) {
    for (std::size_t i = 0; i < driver::kInkCounterCount; ++i) {
        if (driver::kInkCounterNames[i] == name) return counters[i];
    }
    return 0;
}

}  // namespace

// Every output pointer may be null. A result of 0 leaves all outputs untouched; a result of 1 does
// not promise that each percentage was written, so callers should set them beforehand.
int CPrinter::GetInkLevels(std::string* colourModel, std::string* blackModel, double* cyan, double* magenta,
                           double* yellow, double* black) const {
    const driver::PrinterSettings settings(GetName());
    const auto keyName = settings.SettingsKeyName();
    if (!keyName || !driver::PrinterSettings::KeyExists(*keyName)) return 0;
    std::uint32_t left = 0, right = 0;
    if (!settings.ReadCartridges(&left, &right)) return 0;
    // Missing counters stay 0: nothing used.
    driver::InkCounters counters{};
    if (!settings.ReadInkCounters(counters)) return 0;

    // Cleared only after all reads succeeded; an unrecognised cartridge then shows as an empty
    // model with result 1.
    if (colourModel != nullptr) colourModel->clear();
    if (blackModel != nullptr) blackModel->clear();
    // The left slot counts only with a colour type, the right slot only with a black one.
    if (const auto model = FindCartridgeModel(left); model && model->colour) {
        if (colourModel != nullptr) *colourModel = model->text;
        if (const std::uint32_t capacity = driver::CartridgeCapacity(left); capacity != 0) {
            double* outputs[3] = {cyan, magenta, yellow};
            for (int i = 0; i < 3; ++i) {
                if (outputs[i] != nullptr)
                    *outputs[i] = PercentLeft(Counter(counters, model->counters[i]), capacity);
            }
        }
    }
    if (const auto model = FindCartridgeModel(right); model && !model->colour) {
        if (blackModel != nullptr) *blackModel = model->text;
        // A capacity of 0 keeps the model text but leaves the level unwritten, avoiding a division
        // by zero.
        if (const std::uint32_t capacity = driver::CartridgeCapacity(right);
            capacity != 0 && black != nullptr)
            *black = PercentLeft(Counter(counters, model->counters[0]), capacity);
    }
    return 1;
}

// 0 stands both for a stored 0 and for a value that could not be read.
std::uint32_t CPrinter::NeedAlign() const {
    std::uint32_t value = 0;
    if (!driver::PrinterSettings(GetName()).ReadAlignNeed(&value)) return 0;
    return value;
}

}  // namespace brisquel::devicectl
