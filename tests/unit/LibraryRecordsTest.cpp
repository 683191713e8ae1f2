/*
 * Checks the library's record types. A fresh CantrelLibrary holds one empty library named Default
 * with nothing selected. getSelectedSong returns the song at the active library's
 * selectedSongIndex, or a default-constructed Song when that index is out of range. One helper
 * asserts every field of a default Song, so an out-of-range result can be recognised; the other
 * builds a titled song with a file and a duration.
 */
#include "engine/CantrelLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Pins each default field of a Song, so an out-of-range selection is recognisable by comparison;
// any change to Song's default initialisers must be mirrored here.
void expectDefaultSong (const CantrelLibrary::Song& s)
{
    EXPECT_EQ (s.file, juce::File());
    EXPECT_TRUE (s.title.isEmpty());
    EXPECT_EQ (s.duration, 0.0);
    EXPECT_EQ (s.volumeDb, -6.0f);
    EXPECT_EQ (s.baseSpeed, 100.0f);
    EXPECT_EQ (s.pitchSemitones, 0);
    EXPECT_FALSE (s.halfSpeed);
    EXPECT_FALSE (s.managedCopy);
    EXPECT_FALSE (s.tuningAnalysed);
    EXPECT_EQ (s.detectedCents, 0.0f);
    EXPECT_EQ (s.tunedSpeed, 100.0f);
    EXPECT_EQ (s.suggestedPitch, 0);
    EXPECT_EQ (s.confidence, "--");
}

// Builds a song whose title also names its file, e.g. "B" gives /music/B.wav, so a returned title
// alone shows which entry came back; other fields keep their defaults.
CantrelLibrary::Song song (const char* title)
{
    CantrelLibrary::Song s;
    s.title = title;
    s.file = juce::File ("/music").getChildFile (juce::String (title) + ".wav");
    s.duration = 12.5;
    return s;
}
} // namespace

TEST (LibraryRecords, StartsWithOneEmptyDefaultLibrary)
{
    CantrelLibrary library;
    ASSERT_EQ (library.libraries.size(), 1u);
    EXPECT_EQ (library.libraries[0].name, "Default");
    EXPECT_TRUE (library.libraries[0].songs.empty());
    EXPECT_EQ (library.libraries[0].selectedSongIndex, -1);
    EXPECT_EQ (library.activeLibrary, 0);
    EXPECT_EQ (CantrelLibrary::maxSongsPerLibrary, 100);
    // With no songs and index -1, the selected song is a default Song, not an error.
    expectDefaultSong (library.getSelectedSong());
}

TEST (LibraryRecords, SelectedSongOnlyForValidIndex)
{
    CantrelLibrary library;
    auto& songs = library.libraries[0].songs;
    songs = { song ("A"), song ("B"), song ("C") };

    struct Case { int index; const char* title; };
    // Valid first and last indices, then one past the end, -1, another negative and a far index; a
    // null title means the default Song is expected.
    const Case cases[] = { { 0, "A" }, { 2, "C" }, { 3, nullptr }, { -1, nullptr }, { -2, nullptr }, { 1000, nullptr } };

    for (const auto& c : cases)
    {
        library.libraries[0].selectedSongIndex = c.index;
        const auto selected = library.getSelectedSong();

        if (c.title != nullptr)
            EXPECT_EQ (selected.title, c.title) << c.index;
        else
            expectDefaultSong (selected);
    }
}

TEST (LibraryRecords, SelectedSongComesFromTheActiveLibrary)
{
    CantrelLibrary library;
    library.libraries[0].songs = { song ("A") };
    library.libraries[0].selectedSongIndex = 0;

    CantrelLibrary::Library second;
    second.name = "Second";
    second.songs = { song ("X"), song ("Y") };
    second.selectedSongIndex = 1;
    library.libraries.push_back (second);

    // Only activeLibrary changes between the two reads, so each library keeps its own
    // selectedSongIndex and the lookup follows the active one.
    library.activeLibrary = 1;
    EXPECT_EQ (library.getSelectedSong().title, "Y");
    library.activeLibrary = 0;
    EXPECT_EQ (library.getSelectedSong().title, "A");
}
