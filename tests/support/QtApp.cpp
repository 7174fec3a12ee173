/*
 * Keeps one QApplication in a slot shared by the environment's SetUp and EnsureQtApp: whichever
 * comes first fills it, later calls find it filled, and TearDown empties it.
 */
#include "tests/support/QtApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace brisquel::test {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureQtApp(); }
    void TearDown() override { app().reset(); }

    static std::unique_ptr<QApplication>& app() {
        static std::unique_ptr<QApplication> instance;
        return instance;
    }
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void EnsureQtApp() {
    // QApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    if (!QtEnvironment::app()) QtEnvironment::app() = std::make_unique<QApplication>(argc, argv);
}

}  // namespace brisquel::test
