/*
 * Exercises a project file that holds a data tree followed by an audio album in one line-based
 * text. The tests build such text by hand or through AddTrack and SaveFile, read it back, and
 * compare the tracks, the album fields or the whole text. The two parts succeed or fail
 * separately: the tree's validity comes back through its own flag, while the return value speaks
 * for the audio part.
 */
#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "tests/support/TempRoot.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

// Writes the project together with a tree, since the project object holds the audio part alone and
// the tree is handed in by the caller.
std::string Text(const CMixedProjectFile& project, const DataTree& tree) {
    std::string text;
    EXPECT_TRUE(project.ToText(tree, &text));
    return text;
}

// The first three lines are an empty data tree, then come album title, album author and the track
// count. A track takes six lines: name, time, title, author, size, path.
const char kOneTrack[] =
    "ROOT\nMy Disc\nEND\nLive at Home\nJo Smith\n1\n"
    "/Music/first.mp3\n0:03:25\nFirst Song\nJo Smith\n512\n/Temp/first.wav\n";

TEST(MixedProject, FreshProjectHasEmptyAlbumAndNoTracks) {
    EXPECT_EQ(Text(CMixedProjectFile(), DataTree()), "ROOT\nMy Disc\nEND\n\n\n0\n");
}

TEST(MixedProject, RoundTripOfBothParts) {
    test::TempRoot root;
    DataTree tree;
    DataTree::ItemId docs = *tree.AddFolder(DataTree::kRoot, "Docs");
    ASSERT_TRUE(tree.AddFile(docs, "Notes.TXT", "/Home/Jo/Notes.TXT"));

    CMixedProjectFile project;
    ASSERT_TRUE(project.SetAlbumTitle("Live at Home"));
    ASSERT_TRUE(project.SetAlbumAuthor("Jo Smith"));
    ASSERT_TRUE(project.AddTrack("/Music/first.mp3", "0:03:25", "First Song", "Jo Smith", "512KB",
                                 "/Temp/first.wav"));
    // The size is past the 32-bit range, so a size cut to 32 bits on its way to the file or back
    // would show. Title and author are empty and must still take up a line each.
    ASSERT_TRUE(project.AddTrack("/Music/Long.flac", "1:20:00", "", "", "5000000000", "/Music/Long.wav"));

    std::string error;
    ASSERT_TRUE(project.SaveFile(root / "Mixed.vkm", tree, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(root / "Mixed.vkm", &bytes));
    EXPECT_NE(bytes.find("\n5000000000\n/Music/Long.wav\n"), std::string::npos);

    CMixedProjectFile read;
    DataTree readTree;
    bool dataValid = false;
    ASSERT_TRUE(read.ReadFile(root / "Mixed.vkm", &readTree, &dataValid));
    EXPECT_TRUE(dataValid);
    EXPECT_EQ(read.Tracks(), project.Tracks());
    EXPECT_EQ(read.GetAlbumTitle(), "Live at Home");
    EXPECT_EQ(read.GetTrackSize(1), 5000000000u);
    EXPECT_EQ(read.GetTrackSize(0), 512u);
    // Writing what was read must give the same bytes, which also covers the data tree, not
    // compared on its own here.
    EXPECT_EQ(Text(read, readTree), bytes);
}

TEST(MixedProject, TheTrackLinesComeInFileOrder) {
    CMixedProjectFile project;
    ASSERT_TRUE(project.ReadText(kOneTrack, nullptr));
    ASSERT_EQ(project.GetTrackCount(), 1);
    EXPECT_EQ(project.GetTrackName(0), "/Music/first.mp3");
    EXPECT_EQ(project.GetTrackTime(0), "0:03:25");
    EXPECT_EQ(project.GetTrackTitle(0), "First Song");
    EXPECT_EQ(project.GetTrackAuthor(0), "Jo Smith");
    EXPECT_EQ(project.GetTrackSize(0), 512u);
    EXPECT_EQ(project.GetTrackPath(0), "/Temp/first.wav");
    EXPECT_EQ(Text(project, DataTree()), kOneTrack);
}

TEST(MixedProject, TruncatedTrackFailsAndKeepsTheEarlierTracks) {
    std::string text = kOneTrack;
    // The count now promises two tracks, but only three of the second track's six lines follow.
    // The read fails, and the half-read track must not be added.
    text.replace(text.find("\n1\n"), 3, "\n2\n");
    text += "/Music/second.mp3\n0:01:00\nSecond\n";
    CMixedProjectFile project;
    EXPECT_FALSE(project.ReadText(text, nullptr));
    ASSERT_EQ(project.GetTrackCount(), 1);
    EXPECT_EQ(project.GetTrackTitle(0), "First Song");

    // The text ends after the album title, so the author line is missing and the read fails before
    // a track count is reached.
    CMixedProjectFile noAuthor;
    EXPECT_FALSE(noAuthor.ReadText("ROOT\nMy Disc\nEND\nTitle only\n", nullptr));
}

TEST(MixedProject, MalformedDataPartDoesNotFailTheAudioPart) {
    // The tree reader stops after "BOGUS"; the audio part starts on the next line.
    CMixedProjectFile project;
    DataTree tree;
    // Starts as true so that the check below proves that ReadText cleared it.
    bool dataValid = true;
    ASSERT_TRUE(project.ReadText("ROOT\nMy Disc\nBOGUS\nAlbum\nBand\n1\nn\n0:00:01\nt\na\n7\n/p\n", &tree,
                                 &dataValid));
    EXPECT_FALSE(dataValid);
    EXPECT_EQ(project.GetAlbumTitle(), "Album");
    ASSERT_EQ(project.GetTrackCount(), 1);
    EXPECT_EQ(project.GetTrackSize(0), 7u);
}

TEST(MixedProject, CountsBelowOneOrNotNumbersLoadNoTracks) {
    for (std::string_view count : {"0", "-4", "many", ""}) {
        CMixedProjectFile project;
        // Six well-formed track lines follow the count, so a reader that ignored the count would
        // load one track. The read still succeeds, because such a count means no tracks.
        std::string text = "ROOT\nMy Disc\nEND\nA\nB\n" + std::string(count) + "\nn\nt\nti\nau\n1\n/p\n";
        EXPECT_TRUE(project.ReadText(text, nullptr)) << count;
        EXPECT_EQ(project.GetTrackCount(), 0) << count;
    }
}

TEST(MixedProject, ReadTracksAreAppended) {
    CMixedProjectFile project;
    // ReadText does not clear the object first: the one track added here plus the one read make
    // two.
    ASSERT_TRUE(project.AddTrack("n", "0:00:01", "t", "a", "1", "/p"));
    ASSERT_TRUE(project.ReadText(kOneTrack, nullptr));
    EXPECT_EQ(project.GetTrackCount(), 2);
}

TEST(MixedProject, TextsKeepNoLineEndsAndRefuseLineBreaks) {
    CMixedProjectFile project;
    // A carriage return at the end is dropped, but a line break inside a text is refused, because
    // it would shift the lines that follow in the saved file.
    ASSERT_TRUE(project.SetAlbumTitle("Title\r"));
    EXPECT_EQ(project.GetAlbumTitle(), "Title");
    EXPECT_FALSE(project.SetAlbumAuthor("Two\nLines"));
    EXPECT_FALSE(project.AddTrack("n", "0:00:01", "t", "a", "1", "/p\rEND"));
    EXPECT_FALSE(project.AddTrack("n\nFILE", "0:00:01", "t", "a", "1", "/p"));
    EXPECT_EQ(project.GetTrackCount(), 0);
    EXPECT_THROW(project.GetTrackName(0), std::invalid_argument);
    EXPECT_THROW(project.GetTrackSize(-1), std::invalid_argument);
}

}  // namespace
}  // namespace brisquel::jobmanager
