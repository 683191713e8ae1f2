// The song list as a person sees and uses it on a real window: the empty-list
// text really reaches the screen after each way a list can become empty, and a
// dragged row held at the list's edge scrolls a long list to rows out of view.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/OpenAlerts.h"
#include "support/ScreenCapture.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
using EditorTestSupport::SongSpec;

namespace
{
// Waits until the pointer is there and the window has handled the move.
bool movePointerTo (juce::Point<int> screen)
{
    const bool moved = DesktopInput::moveTo (screen);
    pumpMessages (40);
    return moved;
}

juce::StringArray titles (CantrelPlayerAudioProcessor& p)
{
    const juce::ScopedLock sl (p.libraryLock);
    juce::StringArray result;
    for (const auto& song : p.library.libraries[(size_t) p.library.activeLibrary].songs)
        result.add (song.title);
    return result;
}

// Answers the confirmation the click opened, as a click on its button would.
bool confirmWith (const juce::String& buttonText)
{
    auto* alert = waitForAlert (5000);
    if (alert == nullptr)
        return false;
    alert->triggerButtonClick (buttonText);
    return waitForNoAlert (5000);
}

struct SongListOnScreen : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;

    void showEditor()
    {
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        showOnScreen (*editor);
    }

    CantrelSongListBox& list() { return Access::songList (*editor); }

    // Light text in the band across the middle of the list, where the
    // empty-list text sits and no row of a one-song list does.
    int lightInkInTheListsMiddle()
    {
        const auto area = ScreenCapture::areaOf (list());
        const auto image = ScreenCapture::grab (area);
        EXPECT_TRUE (image.isValid()) << "the screen could not be read";
        const juce::Rectangle<int> band { 200, area.getHeight() / 2 - 12, area.getWidth() - 400, 24 };
        return ScreenCapture::countPixels (image, band, ScreenCapture::isLightInk);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        editor.reset();
        pumpMessages (50);
    }
};

const std::vector<SongSpec> oneSong { { "Only song", 60.0, juce::File ("/nonexistent/cantrel/only.wav") } };

struct EmptyingWay
{
    const char* name;
    std::function<void (CantrelPlayerAudioProcessor&)> prepare;
    std::function<bool (CantrelPlayerAudioProcessorEditor&)> empty;
};
} // namespace

TEST_F (SongListOnScreen, TheEmptyListTextReachesTheScreenWhicheverWayTheListEmpties)
{
    const EmptyingWay ways[] = {
        { "removing the library's only song",
          [] (auto& p) { EditorTestSupport::setLibraries (p, { { "Band", oneSong } }, 0, 0); },
          [] (auto& e)
          {
              Access::removeSongButton (e).triggerClick();
              return confirmWith ("Remove");
          } },
        { "deleting the last library, which leaves a fresh empty Default",
          [] (auto& p) { EditorTestSupport::setLibraries (p, { { "Band", oneSong } }, 0, 0); },
          [] (auto& e)
          {
              Access::deleteLibraryButton (e).triggerClick();
              return confirmWith ("Delete");
          } },
        { "switching to an empty library in the library box",
          [] (auto& p) { EditorTestSupport::setLibraries (p, { { "Band", oneSong }, { "Empty", {} } }, 0, 0); },
          [] (auto& e)
          {
              Access::libraryBox (e).setSelectedId (2);
              return true;
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        way.prepare (processor);
        showEditor();
        ASSERT_EQ (titles (processor).size(), 1);
        EXPECT_EQ (lightInkInTheListsMiddle(), 0) << "a one-song list has nothing in its middle";

        ASSERT_TRUE (way.empty (*editor));
        // The editor's own timer carries a switch into the list.
        ASSERT_TRUE (pumpUntil ([&]
        {
            return titles (processor).isEmpty()
                   && Access::lastLibraryVersion (*editor) == processor.libraryVersion.load();
        }, 5000));

        EXPECT_GT (lightInkInTheListsMiddle(), 40) << "\"Add an audio file to begin\" is not on the screen";

        TearDown();
    }
}

namespace
{
struct DragCase
{
    const char* name;
    int draggedRow;         // the current song, which is the selected row
    int heldAtListY;        // where the pointer rests inside the list: in an edge band
    int expectedViewY;      // the end the list scrolls to
    int expectedFinalIndex; // where the dragged song lands when dropped in the list's middle
};
} // namespace

TEST_F (SongListOnScreen, ADraggedRowHeldAtAnEdgeScrollsTheListAndDropsOutOfTheFirstView)
{
    // 40 songs of 24 pixels in a list that shows under five rows: scrolled to
    // the end, the middle of the list (y 55) is the lower half of row 37 and,
    // scrolled to the start, the upper half of row 2.
    const DragCase cases[] = {
        { "the first song held at the bottom edge", 0, 104, 40 * 24 - 110, 37 },
        { "the last song held at the top edge", 39, 6, 0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        std::vector<SongSpec> songs;
        for (int i = 1; i <= 40; ++i)
            songs.push_back ({ "Song " + juce::String (i).paddedLeft ('0', 2), 60.0, juce::File ("/nonexistent/cantrel/song.wav") });
        EditorTestSupport::setLibraries (processor, { { "Long", songs } }, 0, c.draggedRow);
        const auto draggedTitle = songs[(size_t) c.draggedRow].title;

        showEditor();
        auto& songList = list();
        auto* viewport = songList.getViewport();
        ASSERT_NE (viewport, nullptr);
        const int firstViewY = viewport->getViewPositionY();
        ASSERT_NE (firstViewY, c.expectedViewY) << "the list must start away from the end it scrolls to";

        const auto listOnScreen = songList.getScreenPosition();
        const auto grabPoint = listOnScreen + songList.getRowPosition (c.draggedRow, true).getCentre();
        const auto heldPoint = listOnScreen + juce::Point<int> (300, c.heldAtListY);
        const auto dropPoint = listOnScreen + juce::Point<int> (300, 55);

        ASSERT_TRUE (movePointerTo (grabPoint));
        ASSERT_TRUE (DesktopInput::xdotool ({ "mousedown", "1" }));
        pumpMessages (60);

        // Moves in small steps, as a hand does, so the drag starts on the row.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            ASSERT_TRUE (movePointerTo (grabPoint + (heldPoint - grabPoint) * i / steps));

        EXPECT_GE (songList.dropInsertIndex, 0) << "no drag is shown over the list";

        // Resting at the edge: the list scrolls on its own to the end.
        const bool reachedTheEnd = pumpUntil ([&] { return viewport->getViewPositionY() == c.expectedViewY; }, 20000);
        EXPECT_TRUE (reachedTheEnd) << "the view stayed at " << viewport->getViewPositionY();

        // Out of the edge band the scrolling stops and the drop lands there.
        ASSERT_TRUE (movePointerTo (dropPoint));
        const int viewYAtDrop = viewport->getViewPositionY();
        pumpMessages (300);
        EXPECT_EQ (viewport->getViewPositionY(), viewYAtDrop) << "the list scrolled on away from the edge";

        ASSERT_TRUE (DesktopInput::xdotool ({ "mouseup", "1" }));
        pumpUntil ([&] { return titles (processor)[c.expectedFinalIndex] == draggedTitle; }, 5000);

        const auto order = titles (processor);
        EXPECT_EQ (order.size(), 40);
        EXPECT_EQ (order[c.expectedFinalIndex], draggedTitle) << order.joinIntoString (", ");
        EXPECT_EQ (processor.currentSongIndex.load(), c.expectedFinalIndex) << "the dragged song stays current";
        EXPECT_EQ (songList.dropInsertIndex, -1);

        TearDown();
    }
}
