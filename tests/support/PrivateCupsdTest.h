#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {

// A test with its own scheduler that this process's client library talks to. The library takes
// its folder (where root's options file goes) from the environment when it is first used in a
// process, and a program the test starts takes scheduler and folder the same way: both are set
// before the scheduler starts, the folder inside the test's own.
class PrivateCupsdTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto client = root_.path() / "cups-client";
        std::filesystem::create_directories(client);
        setenv("CUPS_SERVERROOT", client.c_str(), 1);
        cupsd_ = std::make_unique<PrivateCupsd>();
        ASSERT_TRUE(cupsd_->Running()) << cupsd_->error();
        setenv("CUPS_SERVER", cupsd_->Server().c_str(), 1);
        // The client library may have read another test's scheduler already.
        cupsSetServer(cupsd_->Server().c_str());
    }
    void TearDown() override {
        cupsd_.reset();
        unsetenv("CUPS_SERVER");
        unsetenv("CUPS_SERVERROOT");
        cupsSetServer(nullptr);
    }

    TempRoot root_;
    std::unique_ptr<PrivateCupsd> cupsd_;
};

}  // namespace brisquel::test
