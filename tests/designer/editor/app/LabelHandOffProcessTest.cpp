// The device library's label hand-off with the real designer behind it.
#include <gtest/gtest.h>

#include <QImage>

#include "devicectl/printer/LabelHandOff.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

using namespace std::chrono_literals;

// Sends one good and one failing print through the same hand-off object, so the second shows that
// a failure replaces the job id the first one left.
TEST(LabelHandOffProcess, TheDesignersJobIsTheUnitsLastLabelJob) {
    test::PrivateCupsd cupsd;
    if (!cupsd.Running()) GTEST_SKIP() << cupsd.error();
    ASSERT_TRUE(cupsd.AddPrinter("Unit_Printer"));
    test::TempRoot root;
    // The designer reaches the same scheduler through the environment it inherits.
    ::setenv("CUPS_SERVER", cupsd.Server().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The space in the name shows that the path reaches the designer as one argument.
    const auto picture = root / "front cover.png";
    QImage art(40, 40, QImage::Format_RGB32);
    art.fill(qRgb(0, 90, 200));
    ASSERT_TRUE(art.save(QString::fromStdString(picture.string())));

    devicectl::CPrinter printer(std::make_shared<spooler::CupsSpooler>(cupsd.Server()));
    // The callback in run holds a reference to log, so log is declared first and outlives both run
    // and handOff.
    std::vector<std::string> log;
    const auto bin = test::BuildDir() / "bin";
    devicectl::DesignerRun run{bin / "glimmerpad", bin, 60s,
                               [&log](std::string_view l) { log.emplace_back(l); }};
    devicectl::LabelHandOff handOff(printer, run);
    EXPECT_EQ(handOff.SendPrint("Unit_Printer", picture), 1);
    // A second spooler object asks the scheduler directly. With exactly one job in the queue, its
    // id must be the one the hand-off reports.
    const auto jobs = spooler::CupsSpooler(cupsd.Server()).ListJobs("Unit_Printer");
    ASSERT_TRUE(jobs && jobs->size() == 1u);
    EXPECT_EQ(handOff.LastLabelJob(), (*jobs)[0].id);
    EXPECT_EQ(handOff.PrintsSent(), 1);
    EXPECT_EQ(handOff.CheckPrint(), 1);  // the stopped queue keeps it waiting

    // The queue does not exist, so nothing is sent, and LastLabelJob falls to -1 instead of
    // keeping the id from the print above.
    EXPECT_EQ(handOff.SendPrint("No_Such_Printer", picture), 0);
    EXPECT_EQ(handOff.LastLabelJob(), -1);
    ::unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace brisquel::designer
