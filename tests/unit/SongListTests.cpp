/*
 * Exercises the song list box against the fixture's processor and library. The SongList fixture
 * builds a standalone 300 x 240 list over a library of titles, while the click and double-click
 * tests reach the editor's own list through Access. Drag tests feed SourceDetails built by drag()
 * into the list's DragAndDropTarget side. They check that itemDragMove sets dropInsertIndex, and
 * that itemDropped moves the song, reselects it, bumps libraryVersion and clears the index.
 * Painting is checked by counting pixels of the style's colours in rendered images.
 */
#include "EditorControlsFixture.h"
#include "editor/EditorStyle.h"

// The song list: its drag arithmetic, reordering by drop, selection, the
// double click that restarts a song, and what it paints.

namespace
{
using Fixture = EditorControlsFixture;

// A list of its own, 300 x 240: the outline of 1 puts row r's top at 1 + 24 r.
struct SongList : Fixture
{
    // Owned by the fixture so each test can rebuild it; the drop test resets it between cases to
    // make a fresh list on a fresh library.
    std::unique_ptr<CantrelSongListBox> list;

    void makeList (const juce::StringArray& songTitles, int current)
    {
        makeLibrary (songTitles, current, songTitles);
        list = std::make_unique<CantrelSongListBox> (processor);
        list->setBounds (0, 0, 300, 240);
        // Makes the list read the row count from its model before any row position or selection is
        // queried.
        list->updateContent();
    }

    juce::DragAndDropTarget& target() { return *list; }
    // The cast reaches the ListBox base so the test can call the model directly, as the list box
    // would.
    juce::ListBoxModel& model() { return *static_cast<juce::ListBox&> (*list).getModel(); }

    juce::DragAndDropTarget::SourceDetails drag (int fromRow, juce::Point<int> at)
    {
        // The description is the dragged row as an int and the source is the list itself, which is
        // what isInterestedInDragSource accepts.
        return { fromRow, list.get(), at };
    }

    void TearDown() override
    {
        // The list was built on processor, so it is destroyed before the fixture's own teardown
        // runs.
        list.reset();
        Fixture::TearDown();
    }
};

// Compares red, green and blue separately and ignores alpha; with tolerance 12, a pixel of (210,
// 170, 150) matches (200, 180, 150).
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}
} // namespace

TEST_F (SongList, InsertionPositionForTheDragPosition)
{
    makeList ({ "A", "B", "C", "D", "E" }, 0);

    struct Case { int x, y, expected; };
    // Row r spans y = 1 + 24r to 24 + 24r, and its lower half starts at 13 + 24r. For example, row
    // 3 spans 73 to 96 with its middle at 85, so y 80 inserts before it (3) and y 88 after it (4).
    const Case cases[] = {
        { 50, 5, 0 },    // upper half of the first row
        { 50, 12, 0 },   // just above the first row's middle (1 + 12)
        { 50, 13, 1 },   // its middle belongs to the lower half
        { 50, 88, 4 },   // lower half of row 3
        { 50, 80, 3 },   // upper half of row 3
        { 50, 120, 5 },  // lower half of the last row
        { 50, 200, 5 },  // the empty part below all rows
        { 50, 0, 0 },    // the outline above the first row
        { 50, -10, 0 },  // above the list, still inside row 0 by truncation
        { 50, -30, 0 },  // far above the list
        { -1, 100, 5 },  // left of the list, below its top
        { 300, 100, 5 }, // right of the list
        { -1, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (list->insertionIndexForPosition ({ c.x, c.y }), c.expected) << c.x << ", " << c.y;
}

TEST_F (SongList, InsertionPositionFollowsTheScrolledView)
{
    juce::StringArray many;
    for (int i = 0; i < 30; ++i)
        many.add ("Song" + juce::String (i));
    makeList (many, 0);

    // Scrolled by 240, row 10's top sits at 1 again. So view y 5 is 4 into row 10, in its upper
    // half (10), and y 20 is 19 into it, in its lower half (11).
    list->getViewport()->setViewPosition (0, 240); // ten rows scrolled away
    EXPECT_EQ (list->insertionIndexForPosition ({ 50, 5 }), 10);
    EXPECT_EQ (list->insertionIndexForPosition ({ 50, 20 }), 11);
}

TEST_F (SongList, InsertionPositionInAnEmptyLibraryIsZero)
{
    makeList ({}, -1);
    EXPECT_EQ (list->insertionIndexForPosition ({ 50, 200 }), 0);
}

TEST_F (SongList, DropTargetArithmetic)
{
    struct Case { int from, insert, count, expected; };
    // Inserting after the source's own row counts one less once the source is removed. For
    // example, from 1 with insert 4 gives 3, and from 0 with insert 9 gives 8, which is clamped to
    // count - 1 = 4.
    const Case cases[] = {
        { 1, 4, 5, 3 },  // lower half of row 3
        { 3, 0, 5, 0 },  // above row 0
        { 1, 5, 5, 4 },  // below the last row
        { 2, 2, 5, 2 },  // upper half of its own row
        { 2, 3, 5, 2 },  // lower half of its own row
        { 4, 4, 5, 4 },  // lower half of the row above
        { 0, 0, 5, 0 },
        { 0, 9, 5, 4 },  // an insertion beyond the end is clamped
        { 3, 0, 0, 0 },  // the library emptied meanwhile
    };

    for (const auto& c : cases)
        EXPECT_EQ (CantrelSongListBox::dropTargetIndex (c.from, c.insert, c.count), c.expected)
            << c.from << " -> " << c.insert << " of " << c.count;
}

TEST_F (SongList, DroppingReordersTheLibraryAndReselectsTheCurrentSong)
{
    struct Case { int from; juce::Point<int> at; const char* order; int current; };
    // Tracing the first case: y 88 gives insert 4 and target 3. Removing B leaves ACDE, and
    // putting B at 3 gives ACDBE, so C, current at 2, ends at 1.
    const Case cases[] = {
        { 1, { 50, 88 }, "ACDBE", 1 },  // C stays current, now one place up
        { 3, { 50, -20 }, "DABCE", 3 }, // above the first row
        { 1, { 50, 200 }, "ACDEB", 1 }, // the empty part below the rows
        { 2, { 50, 13 }, "ACBDE", 1 },  // lower half of row 0: to index 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        makeList ({ "A", "B", "C", "D", "E" }, 2);
        const int version = processor.libraryVersion.load();

        // The move must come first so the assertion can see a live insertion index before the drop
        // clears it to -1.
        target().itemDragMove (drag (c.from, c.at));
        EXPECT_GE (list->dropInsertIndex, 0);
        target().itemDropped (drag (c.from, c.at));

        EXPECT_EQ (titles().joinIntoString (""), c.order);
        EXPECT_EQ (processor.currentSongIndex.load(), c.current);
        EXPECT_EQ (list->getSelectedRow(), c.current);
        EXPECT_EQ (list->dropInsertIndex, -1);
        // A real move bumps the library version exactly once.
        EXPECT_EQ (processor.libraryVersion.load(), version + 1);
        list.reset();
    }
}

TEST_F (SongList, DroppingOntoItsOwnPlaceMovesNothingButStillReselects)
{
    makeList ({ "A", "B", "C", "D", "E" }, 2);
    list->deselectAllRows();
    const int version = processor.libraryVersion.load();

    // y 52 lies in row 2's upper half and y 45 in row 1's lower half. Both give insert 2 and
    // target 2, the source row itself.
    for (auto at : { juce::Point<int> (50, 1 + 24 * 2 + 3), juce::Point<int> (50, 1 + 24 + 20) })
    {
        target().itemDropped (drag (2, at));
        EXPECT_EQ (titles().joinIntoString (""), "ABCDE");
        // Nothing moved, so the version stays, yet the row deselected above is selected again.
        EXPECT_EQ (processor.libraryVersion.load(), version);
        EXPECT_EQ (list->getSelectedRow(), 2);
        EXPECT_EQ (processor.currentSongIndex.load(), 2);
    }
}

TEST_F (SongList, AStaleSourceRowChangesNothing)
{
    makeList ({ "A", "B", "C" }, 1);
    // Rows 7 and -3 lie outside the three songs, so both drops leave the order and the selection
    // as they were.
    target().itemDropped (drag (7, { 50, 5 }));
    target().itemDropped (drag (-3, { 50, 60 }));
    EXPECT_EQ (titles().joinIntoString (""), "ABC");
    EXPECT_EQ (list->getSelectedRow(), 1);
}

TEST_F (SongList, TakesOnlyItsOwnRowDrags)
{
    makeList ({ "A", "B" }, 0);
    juce::Component elsewhere;

    // Only an int description from the list itself counts; a string row, another component or a
    // null source is refused.
    EXPECT_TRUE (target().isInterestedInDragSource ({ 1, list.get(), {} }));
    EXPECT_FALSE (target().isInterestedInDragSource ({ 1, &elsewhere, {} }));
    EXPECT_FALSE (target().isInterestedInDragSource ({ "1", list.get(), {} }));
    EXPECT_FALSE (target().isInterestedInDragSource ({ {}, nullptr, {} }));

    juce::SparseSet<int> one, two;
    one.addRange ({ 1, 2 });
    two.addRange ({ 0, 2 });
    // Exactly one selected row yields its index; two rows or none yield a void description, so
    // nothing is dragged.
    EXPECT_TRUE (model().getDragSourceDescription (one).isInt());
    EXPECT_EQ ((int) model().getDragSourceDescription (one), 1);
    EXPECT_TRUE (model().getDragSourceDescription (two).isVoid());
    EXPECT_TRUE (model().getDragSourceDescription ({}).isVoid());
}

TEST_F (SongList, DragExitHidesTheInsertionLine)
{
    makeList ({ "A", "B", "C" }, 0);
    // y 40 is 15 into row 1, past its middle, so the line goes before row 2.
    target().itemDragMove (drag (0, { 50, 40 }));
    EXPECT_EQ (list->dropInsertIndex, 2);
    target().itemDragExit (drag (0, { 50, 40 }));
    EXPECT_EQ (list->dropInsertIndex, -1);
}

TEST_F (SongList, ClickingARowSelectsItsSongWithoutPlaying)
{
    makeLibrary ({ "A", "B", "C" }, 0);
    loadCurrentSong();
    openEditor();
    auto& songList = Access::songList (*editor);
    processor.play();

    // Selecting switches the current song while playback was on, yet play stays off even after
    // pump lets queued messages run.
    songList.selectRow (2);
    EXPECT_EQ (processor.currentSongIndex.load(), 2);
    EXPECT_FALSE (processor.isPlaying());
    pump();
    EXPECT_FALSE (processor.isPlaying());

    // The current row again: no reselection, so no reload.
    const int version = processor.libraryVersion.load();
    // Reselecting the row that is already current does not reload, so libraryVersion is unchanged.
    songList.deselectAllRows();
    songList.selectRow (2);
    EXPECT_EQ (processor.libraryVersion.load(), version);

    // A programmatic selection with the flag set stays quiet.
    songList.suppressSelectionChange = true;
    songList.selectRow (0);
    songList.suppressSelectionChange = false;
    EXPECT_EQ (processor.currentSongIndex.load(), 2);
}

struct SongListDoubleClick : Fixture
{
    // Builds a two-click event and calls the model's double-click handler directly, without real
    // mouse input.
    void doubleClick (int row)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto& songList = Access::songList (*editor);
        const auto now = juce::Time::getCurrentTime();
        // The click count of 2 is the argument before the last.
        const juce::MouseEvent event (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &songList, &songList, now, {}, now, 2, false);
        static_cast<juce::ListBox&> (songList).getModel()->listBoxItemDoubleClicked (row, event);
    }
};

TEST_F (SongListDoubleClick, RestartsTheRowFromItsStartAndPlays)
{
    makeLibrary ({ "A", "B", "C" }, 0);
    loadCurrentSong();
    openEditor();
    // The volume is set on song 0 while it is current, so the switch must store it back into that
    // song.
    EditorTestSupport::setParameter (processor, "songVolume", -15.0f);
    {
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries[0].songs[2].volumeDb = -24.0f;
        processor.library.libraries[0].songs[2].halfSpeed = true;
    }
    processor.loopEnabled = true;
    processor.loopStartSeconds = 2.0;
    processor.loopEndSeconds = 5.0;
    EditorTestSupport::setParameter (processor, "muteSong", 1.0f);
    const int version = processor.libraryVersion.load();

    // Row 2's stored -24 dB and half speed become the live parameters. The loop is cleared to
    // 0..0, the mute is lifted, and one reload is counted.
    doubleClick (2);
    EXPECT_EQ (processor.currentSongIndex.load(), 2);
    EXPECT_EQ (Access::songList (*editor).getSelectedRow(), 2);
    EXPECT_EQ (processor.libraryVersion.load(), version + 1);
    EXPECT_FALSE (processor.loopEnabled.load());
    EXPECT_EQ (processor.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
    EXPECT_FLOAT_EQ (parameter ("songVolume"), -24.0f);
    EXPECT_EQ (parameter ("halfSpeed"), 1.0f);
    EXPECT_EQ (parameter ("muteSong"), 0.0f);
    EXPECT_FLOAT_EQ (song (0).volumeDb, -15.0f); // the song that was current keeps its settings

    pump();
    EXPECT_TRUE (processor.isPlaying());
    // After pump, playback has started and the play-on-load request has been consumed.
    EXPECT_FALSE (processor.playWhenLoaded.load());
    EXPECT_LT (processor.getPositionSeconds(), 1.0);

    // The current song again, while it plays: back to its start, playing.
    processor.setPositionSeconds (30.0);
    processor.loopEnabled = true;
    doubleClick (2);
    EXPECT_FALSE (processor.loopEnabled.load());
    pump();
    EXPECT_TRUE (processor.isPlaying());
    EXPECT_LT (processor.getPositionSeconds(), 1.0);
}

TEST_F (SongListDoubleClick, AMissingFilePlaysNothing)
{
    makeLibrary ({ "A", "Gone" }, 0, { "Gone" });
    loadCurrentSong();
    openEditor();
    processor.play();

    // The song still becomes current, but with its file gone, nothing plays and no play-on-load
    // request is left waiting.
    doubleClick (1);
    pump();
    EXPECT_EQ (processor.currentSongIndex.load(), 1);
    EXPECT_FALSE (processor.isPlaying());
    EXPECT_FALSE (processor.playWhenLoaded.load());
}

TEST_F (SongListDoubleClick, ARowBeyondTheSongsDoesNothing)
{
    makeLibrary ({ "A", "B" }, 0);
    openEditor();
    processor.loopEnabled = true;
    const int version = processor.libraryVersion.load();

    // Row 2 is one past the two songs and -1 is below them; neither changes the version, the
    // current song, the loop or the play request.
    doubleClick (2);
    doubleClick (-1);
    EXPECT_EQ (processor.libraryVersion.load(), version);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
    EXPECT_TRUE (processor.loopEnabled.load());
    EXPECT_FALSE (processor.playWhenLoaded.load());
}

TEST_F (SongList, MarksSongsWhoseFileIsMissing)
{
    makeList ({ "Tune" }, 0);
    // Each call points song 0 at a different file and paints row 0 into a fresh image cleared to
    // black.
    auto paintRow = [this] (const juce::File& file, bool selected)
    {
        {
            const juce::ScopedLock sl (processor.libraryLock);
            processor.library.libraries[0].songs[0].file = file;
        }
        juce::Image image (juce::Image::RGB, 280, 24, true);
        juce::Graphics g (image);
        model().paintListBoxItem (0, g, 280, 24, selected);
        return image;
    };

    const auto present = countPixels (paintRow (sineFile ("Tune"), false), CantrelEditorStyle::cream, 40);
    const auto missing = countPixels (paintRow (scratch.file ("nowhere.wav"), false), CantrelEditorStyle::cream, 40);
    const auto folder = countPixels (paintRow (scratch.getFolder(), false), CantrelEditorStyle::cream, 40);
    const auto empty = countPixels (paintRow ({}, false), CantrelEditorStyle::cream, 40);

    EXPECT_GT (present, 0);
    // A missing file draws more cream than a present one. A folder and an empty file count as
    // missing and draw the same pixels.
    EXPECT_GT (missing, present + 20);
    EXPECT_EQ (folder, missing);
    EXPECT_EQ (empty, missing);

    const auto selected = paintRow (sineFile ("Tune"), true);
    // A selected row is filled with darkAmbrel out to both corners, (2, 2) and (277, 21).
    EXPECT_EQ (selected.getPixelAt (2, 2), CantrelEditorStyle::darkAmbrel);
    EXPECT_EQ (selected.getPixelAt (277, 21), CantrelEditorStyle::darkAmbrel);

    // Rows beyond the songs paint nothing.
    juce::Image blank (juce::Image::RGB, 280, 24, true);
    juce::Graphics g (blank);
    model().paintListBoxItem (1, g, 280, 24, true);
    // With tolerance 0, all 6720 pixels still black shows that row 1, past the only song, drew
    // nothing.
    EXPECT_EQ (countPixels (blank, juce::Colours::black, 0), 280 * 24);
}

TEST_F (SongList, EmptyLibraryShowsItsHintAndNoInsertionLine)
{
    makeList ({}, -1);
    // An index of 0 is set by hand, yet with no rows no line is drawn; only the muted hint
    // appears.
    list->dropInsertIndex = 0;
    const auto image = list->createComponentSnapshot (list->getLocalBounds());
    EXPECT_GT (countPixels (image, CantrelEditorStyle::muted, 30), 20);
    EXPECT_EQ (countPixels (image, CantrelEditorStyle::brightAmbrel, 6), 0);
}

TEST_F (SongList, InsertionLineSitsAtTheTopOfItsRowOrBelowTheLastRow)
{
    makeList ({ "A", "B", "C" }, -1);

    struct Case { int index, y; };
    // The line is 2 pixels tall: at y 1 before row 0, at y 49 (1 + 24 x 2) before row 2, and at y
    // 72, the last row's bottom pixel, after the last row. It runs from x 4 to 295, 292 pixels
    // wide, so exactly 584 pixels match.
    for (const auto& c : { Case { 0, 1 }, Case { 2, 49 }, Case { 3, 72 } })
    {
        SCOPED_TRACE (c.index);
        list->dropInsertIndex = c.index;
        const auto image = list->createComponentSnapshot (list->getLocalBounds());
        EXPECT_EQ (image.getPixelAt (150, c.y), CantrelEditorStyle::brightAmbrel);
        EXPECT_EQ (image.getPixelAt (150, c.y + 1), CantrelEditorStyle::brightAmbrel);
        EXPECT_EQ (image.getPixelAt (4, c.y), CantrelEditorStyle::brightAmbrel);
        EXPECT_NE (image.getPixelAt (3, c.y), CantrelEditorStyle::brightAmbrel);
        EXPECT_NE (image.getPixelAt (296, c.y), CantrelEditorStyle::brightAmbrel);
        EXPECT_EQ (countPixels (image, CantrelEditorStyle::brightAmbrel, 0), 2 * 292);
    }

    // Resetting to -1 hides the line entirely.
    list->dropInsertIndex = -1;
    const auto none = list->createComponentSnapshot (list->getLocalBounds());
    EXPECT_EQ (countPixels (none, CantrelEditorStyle::brightAmbrel, 0), 0);
}
