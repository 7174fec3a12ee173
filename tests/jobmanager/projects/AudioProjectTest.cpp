/*
 * Checks the text form of an audio project: title, author and track count on a line each, then six
 * lines per track. Projects are built with AddTrack, saved and read back, or parsed straight from
 * strings with ReadText. The last test passes a TraceWriter to the project and looks for the
 * operations in the log it leaves.
 */
#include "common/TraceWriter.h"
#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "tests/support/TempRoot.h"

#include <fstream>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

TEST(AudioProject, OneTrackProjectIsNineLinesAndReadsBack) {
    test::TempRoot root;
    CAudioProjectFile project;
    ASSERT_TRUE(project.SetAlbumTitle("Demos"));
    ASSERT_TRUE(project.AddTrack("Song.MP3", "0:04:35", "Song", "The Band", "4523KB", "/Home/Jo/Song.MP3"));
    std::string error;
    ASSERT_TRUE(project.SaveFile(root / "Album.vka", &error)) << error;

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(root / "Album.vka", &bytes));
    // The author was not set, so its line is empty but still written; a reader finds fields by
    // position. The size "4523KB" is stored as the number 4523 and loses its suffix. One track
    // gives 3 + 6 = 9 lines.
    EXPECT_EQ(bytes, "Demos\n\n1\nSong.MP3\n0:04:35\nSong\nThe Band\n4523\n/Home/Jo/Song.MP3\n");

    CAudioProjectFile read;
    ASSERT_TRUE(read.ReadFile(root / "Album.vka"));
    EXPECT_EQ(read.GetAlbumTitle(), "Demos");
    EXPECT_EQ(read.GetAlbumAuthor(), "");
    EXPECT_EQ(read.Tracks(), project.Tracks());
    EXPECT_EQ(read.GetTrackSize(0), 4523u);
}

TEST(AudioProject, CrLfFileReadsAsLfFile) {
    CAudioProjectFile lf, crlf;
    ASSERT_TRUE(lf.ReadText("A\nB\n1\nn\n0:00:01\nt\na\n9\n/p\n"));
    ASSERT_TRUE(crlf.ReadText("A\r\nB\r\n1\r\nn\r\n0:00:01\r\nt\r\na\r\n9\r\n/p\r\n"));
    EXPECT_EQ(crlf.Tracks(), lf.Tracks());
    EXPECT_EQ(crlf.GetAlbumAuthor(), "B");
}

TEST(AudioProject, ShortFilesFailAndOddNumbersReadAsZero) {
    struct Case {
        std::string_view text;
        bool ok;
        int tracks;
    };
    // A count that is no number reads as 0, so "letters" gives a valid project without tracks. Too
    // few lines is a failure, but complete tracks read before the end are kept: the first case
    // promises 2, returns false and holds 1.
    const Case cases[] = {
        {"A\nB\n2\nn\n0:00:01\nt\na\n9\n/p\n", false, 1},  // count 2, one track
        {"A\nB\n1\nn\n0:00:01\nt\n", false, 0},            // cut inside the track
        {"A\nB\n", false, 0},                              // no count line
        {"", false, 0},
        {"A\nB\nletters\n", true, 0},
        {"A\nB\n0\nlines after the last track are not read\n", true, 0},
        {"A\nB\n1\nn\n0:00:01\nt\na\nbig\n/p", true, 1},  // no line end at the end; size 0
    };
    for (const auto& c : cases) {
        CAudioProjectFile project;
        EXPECT_EQ(project.ReadText(c.text), c.ok) << c.text;
        EXPECT_EQ(project.GetTrackCount(), c.tracks) << c.text;
    }
}

TEST(AudioProject, MissingFileAndUnwritableFolderFail) {
    test::TempRoot root;
    CAudioProjectFile project;
    EXPECT_FALSE(project.ReadFile(root / "absent.vka"));
    std::string error;
    EXPECT_FALSE(project.SaveFile(root / "no/such/Album.vka", &error));
    EXPECT_FALSE(error.empty());
}

TEST(AudioProject, OperationsWriteTheirTraceLines) {
    test::TempRoot root;
    std::ofstream(root / "guidebug.txt");
    TraceWriter trace;
    ASSERT_TRUE(trace.Open(root.path(), "guidebug.txt"));
    {
        // Both projects hold a pointer to the writer, so the inner scope ends them before
        // trace.Close().
        CAudioProjectFile project(&trace);
        ASSERT_TRUE(project.AddTrack("n", "0:00:01", "t", "a", "1", "/p"));
        ASSERT_TRUE(project.SaveFile(root / "a.vka"));
        CAudioProjectFile read(&trace);
        ASSERT_TRUE(read.ReadFile(root / "a.vka"));
        // Also the source of the last operation searched for below.
        EXPECT_EQ(read.GetTrackTitle(0), "t");
    }
    trace.Close();
    std::string text;
    ASSERT_TRUE(ReadFileBytes(root / "guidebug.txt", &text));
    std::size_t at = 0;
    for (std::string_view op :
         {"CAudioProjectFile", "AddTrack", "SaveFile", "CAudioProjectFile", "ReadFile", "GetTrackTitle"}) {
        // Constructor and method names both end up as ":CAudioProjectFile::<name>" plus CRLF. The
        // search resumes at the previous match, which enforces the order and makes the second
        // constructor entry a different one from the first, since SaveFile was matched in between.
        // Other lines may lie between the matches.
        at = text.find(":CAudioProjectFile" + std::string(op == "CAudioProjectFile" ? "" : "::") +
                           std::string(op == "CAudioProjectFile" ? "::CAudioProjectFile" : op) + "\r\n",
                       at);
        ASSERT_NE(at, std::string::npos) << op << " in\n" << text;
    }
}

}  // namespace
}  // namespace brisquel::jobmanager
