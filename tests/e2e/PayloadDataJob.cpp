/*
 * Builds a one-file data project on disk and returns the arguments that queue it for burning.
 */
#include "tests/e2e/PayloadDataJob.h"

#include <gtest/gtest.h>

#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/E2eSupport.h"

namespace brisquel::test {

std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source) {
    source = work / "payload.bin";
    WriteRandom(source, 3'000'000, 5);
    jobmanager::DataTree tree;
    // These checks are EXPECTs because gtest's ASSERT macros return without a value, which a
    // function returning a vector can't do.
    EXPECT_TRUE(tree.SetRootText("PAYLOAD"));
    EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", source.string()));
    const auto project = work / "payload.vkd";
    EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree));
    return {"--burn", project.string()};
}

}  // namespace brisquel::test
