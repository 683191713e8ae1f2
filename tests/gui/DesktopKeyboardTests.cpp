// The editor in a framed window on a desktop (a window manager gives the
// windows their input focus), driven with real X input: the keyboard
// shortcuts reach the editor after start and after whatever a person does with
// the mouse; the library-name window takes typing without a click; tooltips
// appear.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;
using namespace DesktopInput;

namespace
{
juce::Label* valueBoxOf (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// The editor in a window with a title bar of the toolkit's own, as the
// standalone host shows it, so that the window and the editor are different
// components, as in the application.
struct EditorOnDesktop : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;

    void showWindow()
    {
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        window = std::make_unique<juce::DocumentWindow> ("Cantrel Player", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, false);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (40, 40);
        window->addToDesktop();
        window->setVisible (true);
    }

    // Shows the window on a first start (no songs, so the controls are
    // disabled), waits for the window manager to give it the input focus, as
    // a person waits for the window to appear, and then has three songs
    // arrive, as adding them would: the controls come alive.
    void showWindowAndWaitForTheDesktop()
    {
        showWindow();
        ASSERT_TRUE (pumpUntil ([this] { return windowHasInputFocus (*window); }, 10000))
            << "the window manager never gave the new window the input focus";
        ASSERT_TRUE (pumpUntil ([this] { return ! Access::speedKnob (*editor).isEnabled(); }, 2000));

        EditorTestSupport::setLibraries (processor,
                                         { { "Default", { { "Alpha", 30.0 }, { "Bravo", 30.0 }, { "Charlie", 30.0 } } } },
                                         0, 0);
        ASSERT_TRUE (pumpUntil ([this] { return Access::speedKnob (*editor).isEnabled(); }, 2000));
        pumpMessages (200);
    }

    void TearDown() override
    {
        for (int i = 0; i < 5; ++i)
            if (auto* alert = findShowingWindow<juce::AlertWindow>())
                alert->exitModalState (0);
        pumpMessages (50);
        window.reset();
        editor.reset();
        pumpMessages (50);
    }

    // Presses L and checks that the loop switch turned over.
    ::testing::AssertionResult lKeyReachesTheEditor()
    {
        const bool before = processor.loopEnabled.load();
        if (! pressKeys ({ "l" }))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! pumpUntil ([&] { return processor.loopEnabled.load() != before; }, 2000))
            return ::testing::AssertionFailure() << "L did not turn the loop " << (before ? "off" : "on");
        return ::testing::AssertionSuccess();
    }

    // Presses Down (Up on the last song) and checks that the current song
    // moved in the list, and that no knob turned.
    ::testing::AssertionResult arrowKeyReachesTheEditor()
    {
        const int current = processor.currentSongIndex.load();
        if (current < 0)
            return ::testing::AssertionFailure() << "no current song";
        const bool down = current < 2;
        const double knobs[] = { Access::volumeKnob (*editor).getValue(), Access::speedKnob (*editor).getValue(),
                                 Access::pitchKnob (*editor).getValue() };
        if (! pressKeys ({ down ? "Down" : "Up" }))
            return ::testing::AssertionFailure() << "xdotool failed";
        const int target = current + (down ? 1 : -1);
        if (! pumpUntil ([&] { return processor.currentSongIndex.load() == target; }, 2000))
            return ::testing::AssertionFailure() << (down ? "Down" : "Up") << " did not move the current song";
        pumpMessages (100);
        const double after[] = { Access::volumeKnob (*editor).getValue(), Access::speedKnob (*editor).getValue(),
                                 Access::pitchKnob (*editor).getValue() };
        for (int i = 0; i < 3; ++i)
            if (after[i] != knobs[i])
                return ::testing::AssertionFailure() << "the arrow key turned knob " << i << " from " << knobs[i]
                                                     << " to " << after[i];
        return ::testing::AssertionSuccess();
    }

    // Waits for a dialog window to show and to get the input focus.
    juce::AlertWindow* waitForDialog()
    {
        juce::AlertWindow* alert = nullptr;
        pumpUntil ([&] { return (alert = findShowingWindow<juce::AlertWindow>()) != nullptr && windowHasInputFocus (*alert); },
                   10000);
        pumpMessages (200);
        return alert;
    }

    bool dialogGone()
    {
        return pumpUntil ([] { return findShowingWindow<juce::AlertWindow>() == nullptr; }, 5000)
               && pumpUntil ([this] { return windowHasInputFocus (*window); }, 5000);
    }

    juce::String activeLibraryName()
    {
        const juce::ScopedLock sl (processor.libraryLock);
        return processor.library.libraries[(size_t) processor.library.activeLibrary].name;
    }
};
} // namespace

TEST_F (EditorOnDesktop, TheKeysWorkAfterStartBeforeAnyClick)
{
    showWindowAndWaitForTheDesktop();
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_TRUE (lKeyReachesTheEditor());
    EXPECT_TRUE (arrowKeyReachesTheEditor());
}

// "Do this with the mouse, then press a key": each case runs on a fresh window.
struct MouseAction
{
    const char* name;
    std::function<void (EditorOnDesktop&)> act;
};

void PrintTo (const MouseAction& action, std::ostream* os) { *os << action.name; }

struct KeysAfterTheMouse : EditorOnDesktop, ::testing::WithParamInterface<MouseAction>
{
};

TEST_P (KeysAfterTheMouse, TheShortcutsStillReachTheEditor)
{
    showWindowAndWaitForTheDesktop();
    ASSERT_NO_FATAL_FAILURE (GetParam().act (*this));
    EXPECT_TRUE (lKeyReachesTheEditor()) << GetParam().name;
    EXPECT_TRUE (arrowKeyReachesTheEditor()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    OnADesktop, KeysAfterTheMouse,
    ::testing::Values (
        MouseAction { "knob drag", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::speedKnob (*t.editor);
            const double before = knob.getValue();
            const auto centre = knob.getScreenBounds().getCentre().translated (0, -20);
            ASSERT_TRUE (dragFromTo (centre, centre.translated (0, -30)));
            EXPECT_GT (knob.getValue(), before) << "the drag did not turn the knob";
        } },
        MouseAction { "knob click", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::pitchKnob (*t.editor)).translated (0, -20)));
        } },
        MouseAction { "value box clicked once", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (*valueBoxOf (Access::volumeKnob (*t.editor)))));
        } },
        MouseAction { "value box typed and closed by Return", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::speedKnob (*t.editor);
            ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
            ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
            ASSERT_TRUE (typeText ("90"));
            ASSERT_TRUE (pressKeys ({ "Return" }));
            EXPECT_TRUE (pumpUntil ([&] { return std::abs (knob.getValue() - 90.0) < 0.01; }, 2000))
                << "the typed speed was not applied: " << knob.getValue();
        } },
        MouseAction { "value box typed and closed by Escape", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::pitchKnob (*t.editor);
            ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
            ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
            ASSERT_TRUE (typeText ("5"));
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            pumpMessages (100);
            EXPECT_EQ (knob.getValue(), 0.0) << "Escape applied the typed pitch";
        } },
        MouseAction { "value box typed and closed by a click elsewhere", [] (EditorOnDesktop& t)
        {
            auto& knob = Access::speedKnob (*t.editor);
            ASSERT_TRUE (doubleClickAt (centreOf (*valueBoxOf (knob))));
            ASSERT_TRUE (pressKeys ({ "ctrl+a" }));
            ASSERT_TRUE (typeText ("80"));
            // The editor's background between the knobs and the tuning panel.
            ASSERT_TRUE (clickAt (t.editor->getScreenPosition() + juce::Point<int> (450, 560)));
            EXPECT_TRUE (pumpUntil ([&] { return std::abs (knob.getValue() - 80.0) < 0.01; }, 2000))
                << "the typed speed was not applied: " << knob.getValue();
        } },
        MouseAction { "position slider drag", [] (EditorOnDesktop& t)
        {
            const auto bounds = Access::positionSlider (*t.editor).getScreenBounds();
            ASSERT_TRUE (dragFromTo (bounds.getCentre(), bounds.getCentre().translated (bounds.getWidth() / 4, 0)));
        } },
        MouseAction { "song list click", [] (EditorOnDesktop& t)
        {
            auto& list = Access::songList (*t.editor);
            ASSERT_TRUE (clickAt (list.getScreenPosition() + juce::Point<int> (list.getWidth() / 2, 24 + 12)));
            EXPECT_TRUE (pumpUntil ([&] { return t.processor.currentSongIndex.load() == 1; }, 2000))
                << "the click did not select the second song";
        } },
        MouseAction { "play button click", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::playButton (*t.editor))));
        } },
        MouseAction { "tuner tray opened and closed with the tab", [] (EditorOnDesktop& t)
        {
            auto& tab = Access::tunerTab (*t.editor);
            ASSERT_TRUE (clickAt (centreOf (tab)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor->getHeight() == 1024; }, 5000)) << "the tray did not open";
            EXPECT_TRUE (t.lKeyReachesTheEditor()) << "with the tray open";
            ASSERT_TRUE (clickAt (centreOf (tab)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor->getHeight() == 772; }, 5000)) << "the tray did not close";
        } },
        MouseAction { "tuner tray closed with its Close button", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::tunerTab (*t.editor))));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor->getHeight() == 1024; }, 5000)) << "the tray did not open";
            auto* close = findButton (Access::tunerView (*t.editor), "Close");
            ASSERT_NE (close, nullptr);
            ASSERT_TRUE (clickAt (centreOf (*close)));
            ASSERT_TRUE (pumpUntil ([&] { return t.editor->getHeight() == 772; }, 5000)) << "the tray did not close";
        } },
        MouseAction { "delete dialog cancelled with its button", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::deleteLibraryButton (*t.editor))));
            auto* dialog = t.waitForDialog();
            ASSERT_NE (dialog, nullptr) << "no dialog came up";
            auto* cancel = findButton (*dialog, "Cancel");
            ASSERT_NE (cancel, nullptr);
            ASSERT_TRUE (clickAt (centreOf (*cancel)));
            ASSERT_TRUE (t.dialogGone()) << "the dialog did not close";
        } },
        MouseAction { "library-name window closed with Escape", [] (EditorOnDesktop& t)
        {
            ASSERT_TRUE (clickAt (centreOf (Access::libraryBox (*t.editor)).translated (-20, 0)));
            ASSERT_NE (t.waitForDialog(), nullptr) << "no name window came up";
            ASSERT_TRUE (pressKeys ({ "Escape" }));
            ASSERT_TRUE (t.dialogGone()) << "Escape did not close the name window";
            EXPECT_EQ (t.activeLibraryName(), "Default");
        } }));

TEST_F (EditorOnDesktop, TheLibraryNameWindowTakesTypingWithoutAClick)
{
    showWindowAndWaitForTheDesktop();

    // Renaming: the old name is selected, so typing replaces it.
    ASSERT_TRUE (clickAt (centreOf (Access::libraryBox (*editor)).translated (-20, 0)));
    auto* renameWindow = waitForDialog();
    ASSERT_NE (renameWindow, nullptr) << "a click on the name opened no name window";
    ASSERT_TRUE (typeText ("Etudes"));
    EXPECT_EQ (renameWindow->getTextEditorContents ("name"), "Etudes");
    ASSERT_TRUE (pressKeys ({ "Return" }));
    ASSERT_TRUE (dialogGone()) << "Return did not close the name window (or a warning came up)";
    EXPECT_EQ (activeLibraryName(), "Etudes");

    // The editor has the keys again once the window has gone.
    EXPECT_TRUE (lKeyReachesTheEditor());

    // "+": a new library named by typing at once.
    ASSERT_TRUE (clickAt (centreOf (Access::newLibraryButton (*editor))));
    auto* newWindow = waitForDialog();
    ASSERT_NE (newWindow, nullptr) << "\"+\" opened no name window";
    ASSERT_TRUE (typeText ("Scales"));
    EXPECT_EQ (newWindow->getTextEditorContents ("name"), "Scales");
    ASSERT_TRUE (pressKeys ({ "Return" }));
    ASSERT_TRUE (dialogGone()) << "Return did not close the name window (or a warning came up)";
    EXPECT_EQ (activeLibraryName(), "Scales");
    const juce::ScopedLock sl (processor.libraryLock);
    EXPECT_EQ (processor.library.libraries.size(), 2u);
}

TEST_F (EditorOnDesktop, HoveringOverPlusShowsItsTooltip)
{
    showWindowAndWaitForTheDesktop();
    auto& plus = Access::newLibraryButton (*editor);
    const auto pointer = centreOf (plus);
    ASSERT_TRUE (moveTo (pointer.translated (-4, 0)));
    ASSERT_TRUE (moveTo (pointer));

    juce::TooltipWindow* tip = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (tip = findShowingWindow<juce::TooltipWindow>()) != nullptr; }, 5000))
        << "no tooltip appeared over \"+\"";

    // Where and how large the toolkit lays out the text "New library" at the
    // pointer: a different text would give a window of another width.
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (pointer)->userArea;
    const auto expected = tip->getLookAndFeel().getTooltipBounds ("New library", pointer, screen);
    EXPECT_EQ (tip->getScreenBounds(), expected);
    EXPECT_EQ (plus.getTooltip(), "New library");
}
