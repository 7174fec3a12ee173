/*
 * Checks the dump of job, queue and project files by the text it prints and the result it returns,
 * on files made in a fresh TempRoot. The first tests call DumpFile in this process through Dump,
 * and the last starts the jobdump program and looks only at its exit status. Sound files come from
 * the job manager's own writing code, while damaged ones are cut short or written by hand.
 */
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "tests/support/TempRoot.h"
#include "tools/jobdump/JobDump.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

// The result is checked with EXPECT, which does not end the test, so the text comes back for a
// failed dump too and callers can look at what was printed despite the damage.
std::string Dump(const std::filesystem::path& path, DumpResult expected) {
    std::ostringstream out;
    std::string error;
    EXPECT_EQ(DumpFile(path, out, &error), expected) << path << ": " << error;
    return out.str();
}

TEST(JobDump, PrintsJobsAndQueuesFieldByField) {
    test::TempRoot root;
    JobRecord job = NewJobRecord();
    // The quotes in the path make the dump show its escaping: a backslash is expected before each.
    job.LabelFile = "/Labels/Front \"A\".qlb";
    job.Quantity = 40;
    ASSERT_TRUE(SaveJob(root / "One.VKJ", job));
    std::string text = Dump(root / "One.VKJ", DumpResult::kOk);
    EXPECT_NE(text.find("job file, tag \"Trundlebay_1.1\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Quantity = 40\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  LabelFile = \"/Labels/Front \\\"A\\\".qlb\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Application = \"Trundlebay\"\n"), std::string::npos) << text;

    const std::vector<JobRecord> jobs(2, job);
    auto bytes = MakeQueueFile(jobs);
    // The file still announces two rows but lacks its last five bytes, so the second is
    // incomplete. The count and both row headings are expected all the same, along with the
    // malformed line.
    bytes.resize(bytes.size() - 5);
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before Dump reads it.
    std::ofstream(root / "Two.vkq", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    text = Dump(root / "Two.vkq", DumpResult::kMalformed);
    EXPECT_NE(text.find("rows = 2\nrow 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("row 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("malformed: "), std::string::npos) << text;
}

TEST(JobDump, PrintsProjects) {
    test::TempRoot root;
    DataTree tree;
    DataTree::ItemId folder = *tree.AddFolder(DataTree::kRoot, "Docs");
    ASSERT_TRUE(tree.AddFile(folder, "a.txt", "/nowhere/a.txt"));
    CMixedProjectFile mixed;
    ASSERT_TRUE(mixed.AddTrack("s.wav", "0:01:02", "Song", "Band", "10", "/m/s.wav"));
    ASSERT_TRUE(mixed.SaveFile(root / "m.vkm", tree));
    std::string text = Dump(root / "m.vkm", DumpResult::kOk);
    EXPECT_NE(text.find("disc \"My Disc\", 0 bytes on the disc\n  folder \"Docs\"\n    file \"a.txt\" from "
                        "\"/nowhere/a.txt\", 0 bytes\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  track 1: name \"s.wav\", time \"0:01:02\", title \"Song\""), std::string::npos)
        << text;

    // Nothing follows the third line, so the dump is malformed, yet the title and artist already
    // read must be printed, with 0 tracks.
    std::ofstream(root / "short.vka") << "A\nB\n3\n";
    EXPECT_NE(Dump(root / "short.vka", DumpResult::kMalformed).find("album \"A\" by \"B\", 0 tracks"),
              std::string::npos);
    std::ofstream(root / "bad.vkd") << "root\n";
    Dump(root / "bad.vkd", DumpResult::kMalformed);
    Dump(root / "absent.vkd", DumpResult::kCannotRead);
    // No label.qlb was made either, but the answer differs from that for absent.vkd: an unknown
    // type is told from the name, before a missing file matters.
    Dump(root / "label.qlb", DumpResult::kUnknownType);
}

// Runs the jobdump program beside this test program, with its output thrown away.
int RunJobDump(const std::vector<std::string>& arguments) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "jobdump").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // The loop variable must be a reference: argv keeps pointers into the caller's strings, and a
    // copy would be gone before the spawn.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The -1 given here, and for a program ended by
    // a signal, cannot be confused with an exit status, which is 0 to 255.
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JobDump, ProgramExitStatus) {
    test::TempRoot root;
    ASSERT_TRUE(SaveJob(root / "j.vkj", NewJobRecord()));
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 0 is a completed dump, 2 a wrong use (no file, an unknown option, two files), and 1 a
    // file that cannot be dumped, by its type or because it is absent.
    const Case cases[] = {
        {{(root / "j.vkj").string()}, 0}, {{}, 2},
        {{"--no-such-option"}, 2},        {{(root / "j.vkj").string(), (root / "j.vkj").string()}, 2},
        {{(root / "x.txt").string()}, 1}, {{(root / "absent.vkq").string()}, 1}};
    for (const auto& c : cases) EXPECT_EQ(RunJobDump(c.arguments), c.status) << c.arguments.size();
}

}  // namespace
}  // namespace brisquel::jobmanager
