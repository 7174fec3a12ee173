#include "tests/e2e/OneUnitRun.h"

#include <algorithm>

namespace brisquel::test {

void OneUnitRun::StartUnit(const std::string& media, int blanks) {
    rig_.reset();
    work_ = root_ / ("work-" + std::to_string(++units_));
    std::filesystem::create_directories(work_);
    int status = -1;
    label_ = work_ / "demo.qlb";
    RunProgram(Bin() / "mkdemolabel", {label_.string()}, &status);
    ASSERT_EQ(status, 0);
    VirtualUnitRig::Options options;
    options.folder = root_ / ("machine-" + std::to_string(units_));
    options.buildBin = Bin();
    options.blanks = blanks;
    options.actionMs = kActionMs;
    options.media = media;
    machine_ = options.folder;
    rig_ = std::make_unique<VirtualUnitRig>(options);
    ASSERT_TRUE(rig_->Start()) << rig_->Error();
}

bool OneUnitRun::Logged(const std::string& text) const {
    const auto log = EventLogLines(machine_);
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace brisquel::test
