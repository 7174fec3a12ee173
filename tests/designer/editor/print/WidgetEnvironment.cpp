// One QApplication for the widget tests.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>

namespace {

class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so both are members that live as long as
    // app_.
    int argc_ = 1;
    char name_[24] = "print-view-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation; GoogleTest takes ownership of the environment and
// deletes it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

}  // namespace
