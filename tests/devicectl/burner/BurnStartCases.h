#pragma once

// The burn starts of a unit's burner and of the external drive take the same values in three
// forms (from file, from tree, mixed). These rows give every value a distinct prime, and each
// yes/no value alone is non-zero in a row of its own, so a value that lands in the wrong place
// or gets lost shows in what the burner stored for its next burn.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devicectl/burner/CDVDBurnerGrabber.h"

namespace rondelinectrl::test {

struct BurnArgs {
    int ejectAfter = 0, testWrite = 0, leaveOpen = 0, verifyAfter = 0, verifyOnly = 0, checkCapacity = 0;
    int discAtOnce = 19, safeReadingFixed = 23;
    int treeValue1 = 5, treeValue2 = 7, treeFlag = 0, xaFlag = 0;
};

enum class BurnForm { File, Tree, Mixed };

// The three starts, each calling its export with the arguments in the export's order.
struct BurnStartCalls {
    std::function<void(const BurnArgs&)> file, tree, mixed;
};

struct StoredBurn {
    CDVDBurnerGrabber::BurnOptions burn;
    CDVDBurnerGrabber::TreeOptions tree;
};

// What a start stores: the tree burn checks no capacity and takes the tree flag as 0 or 1;
// the mixed burn has an XA tree and leaves the disc open; the file burn leaves the tree alone.
inline StoredBurn ExpectedBurn(BurnForm form, const BurnArgs& a, const StoredBurn& before) {
    StoredBurn s = before;
    const bool leaveOpen = form == BurnForm::Mixed || a.leaveOpen != 0;
    const bool checkCapacity = form != BurnForm::Tree && a.checkCapacity != 0;
    s.burn = {a.ejectAfter != 0, a.testWrite != 0, leaveOpen,    a.verifyAfter != 0,
              a.verifyOnly != 0, checkCapacity,    a.discAtOnce, a.safeReadingFixed};
    if (form == BurnForm::Tree) s.tree = {a.xaFlag, a.treeValue1, a.treeValue2, a.treeFlag != 0 ? 1 : 0};
    if (form == BurnForm::Mixed) s.tree = {1, a.treeValue1, a.treeValue2, a.treeFlag != 0 ? 1 : 0};
    return s;
}

inline std::vector<std::pair<std::string, BurnArgs>> BurnRows() {
    std::vector<std::pair<std::string, BurnArgs>> rows{{"none set", {}}};
    const std::pair<const char*, int BurnArgs::*> flags[] = {
        {"ejectAfter", &BurnArgs::ejectAfter}, {"testWrite", &BurnArgs::testWrite},
        {"leaveOpen", &BurnArgs::leaveOpen},   {"verifyAfter", &BurnArgs::verifyAfter},
        {"verifyOnly", &BurnArgs::verifyOnly}, {"checkCapacity", &BurnArgs::checkCapacity},
        {"treeFlag", &BurnArgs::treeFlag},     {"xaFlag", &BurnArgs::xaFlag},
    };
    const int primes[] = {3, 17, 29, 31, 37, 41, 11, 13};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        BurnArgs args;
        args.*flags[i].second = primes[i];
        rows.emplace_back(flags[i].first, args);
    }
    return rows;
}

// Runs every row through the three starts of `burner` and compares what it stored.
inline void CheckBurnStarts(const CDVDBurnerGrabber& burner, const BurnStartCalls& calls) {
    const std::pair<BurnForm, const std::function<void(const BurnArgs&)>*> forms[] = {
        {BurnForm::File, &calls.file}, {BurnForm::Tree, &calls.tree}, {BurnForm::Mixed, &calls.mixed}};
    for (const auto& [form, call] : forms) {
        for (const auto& [name, args] : BurnRows()) {
            SCOPED_TRACE(std::to_string(static_cast<int>(form)) + " " + name);
            const StoredBurn before{burner.StoredBurnOptions(), burner.StoredTreeOptions()};
            (*call)(args);
            const StoredBurn expected = ExpectedBurn(form, args, before);
            EXPECT_EQ(burner.StoredBurnOptions(), expected.burn);
            EXPECT_EQ(burner.StoredTreeOptions(), expected.tree);
        }
    }
}

}  // namespace rondelinectrl::test
