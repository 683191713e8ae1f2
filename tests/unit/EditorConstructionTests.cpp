/*
 * Checks what building a CantrelPlayerAudioProcessorEditor on a fresh processor sets up: the
 * window size and its constraints, the pitch analyser switch, the look-and-feel colours, control
 * texts, ranges, focus and cursor settings, the order of the children, and the text the first tick
 * writes into the labels. Each test builds its own editor on the fixture's processor and reaches
 * private members through CantrelEditorTestAccess. The processor outlives every editor. Tests that
 * scope the editor in an inner block can therefore read what its destructor left behind, such as
 * the cleared analyser readings and the interrupted analysis job.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// Holds only the processor. Each test declares its editor as a local inside the test body, so the
// editor is destroyed before the processor it refers to.
struct EditorConstruction : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
};

// Wraps getWantsKeyboardFocus as a predicate over any Component, so the same focus check covers
// the buttons, sliders, combo box, list and tab.
bool componentTakesFocus (juce::Component& c)
{
    return c.getWantsKeyboardFocus();
}
} // namespace

TEST_F (EditorConstruction, ClosedTrayGivesTheShortWindowAndLeavesTheAnalyserOff)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    // With the tray closed, the constructor must pick the short height straight away.
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 772);
    // The host may shrink the editor (the tray's animation grows it back) but
    // never stretch it past the tray's height; the editor offers no resize
    // corner of its own.
    EXPECT_TRUE (editor.isResizable());
    // Scans only the editor's direct children for a resize corner.
    for (auto* child : editor.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Equal minimum and maximum on each axis pin the closed-tray size at exactly 900 by 772.
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMaximumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 772);
    EXPECT_EQ (constrainer->getMaximumHeight(), 772);
    // The analyser flag lives on the processor, and a closed tray must leave it false after
    // construction.
    EXPECT_FALSE (processor.pitchAnalyser.enabled.load());
    // The editor itself wants keyboard focus, unlike its controls, which the button test shows
    // refuse it.
    EXPECT_TRUE (editor.getWantsKeyboardFocus());
}

TEST_F (EditorConstruction, OpenTrayGivesTheTallWindowAndSwitchesTheAnalyserOnBeforeTheFirstTick)
{
    // The flag is set before construction, so the constructor itself must read it, size the window
    // tall and switch the analyser on without waiting for a tick.
    processor.tunerTrayOpen = true;
    CantrelPlayerAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getHeight(), 1024);
    EXPECT_TRUE (processor.pitchAnalyser.enabled.load());
    EXPECT_TRUE (Access::tunerTray (editor).isVisible());
    // The tray bounds are in editor coordinates. At x 28 with width 844, it leaves 28 px on each
    // side of the 900 px window (28 + 844 + 28 = 900). Its top at 724 plus its 244 px height ends
    // at 968, which is 56 px above the 1024 px bottom.
    EXPECT_EQ (Access::tunerTray (editor).getBounds(), juce::Rectangle<int> (28, 724, 844, 244));
}

TEST_F (EditorConstruction, TeardownStopsTheAnalyserAndClearsItsReadingsButKeepsTheTrayFlag)
{
    // Runs the teardown check for both tray states, because the destructor's clean-up must not
    // depend on whether the tray was open.
    for (const bool trayOpen : { false, true })
    {
        processor.tunerTrayOpen = trayOpen;
        {
            CantrelPlayerAudioProcessorEditor editor (processor);
            // These readings are written while the editor is alive. The end of the inner block
            // then destroys the editor, so the checks below see what its destructor did.
            processor.pitchAnalyser.enabled = true;
            processor.pitchAnalyser.pitchHz = 440.0f;
            processor.pitchAnalyser.confidence = 0.9f;
            processor.pitchAnalyser.inputLevel = 0.2f;
        }

        EXPECT_FALSE (processor.pitchAnalyser.enabled.load());
        EXPECT_EQ (processor.pitchAnalyser.pitchHz.load(), 0.0f);
        EXPECT_EQ (processor.pitchAnalyser.confidence.load(), 0.0f);
        EXPECT_EQ (processor.pitchAnalyser.inputLevel.load(), 0.0f);
        // The tray flag survives the editor on the processor, so a new editor can reopen the tray
        // as it was.
        EXPECT_EQ (processor.tunerTrayOpen.load(), trayOpen);
    }
}

TEST_F (EditorConstruction, LookAndFeelCarriesTheColourTable)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    auto& lf = editor.getLookAndFeel();
    // Compares addresses: the editor's active LookAndFeel must be the very object the editor owns,
    // not the default one.
    EXPECT_EQ (&lf, &Access::lookAndFeel (editor));

    // Each pair holds a colour ID and the ARGB value findColour must return for it, across
    // buttons, combo boxes, popup menus, sliders, toggles, text editors and alert windows.
    const std::pair<int, juce::uint32> table[] = {
        { juce::TextButton::buttonColourId, 0xff2b2825 },
        { juce::TextButton::buttonOnColourId, 0xffb87333 },
        { juce::TextButton::textColourOffId, 0xfff1e8df },
        { juce::TextButton::textColourOnId, 0xff1c120b },
        { juce::ComboBox::backgroundColourId, 0xff2b2825 },
        { juce::ComboBox::outlineColourId, 0xff554a42 },
        { juce::ComboBox::textColourId, 0xfff1e8df },
        { juce::PopupMenu::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::textColourId, 0xfff1e8df },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff754824 },
        { juce::Slider::backgroundColourId, 0xff302a25 },
        { juce::Slider::trackColourId, 0xffb87333 },
        { juce::Slider::thumbColourId, 0xfff1e8df },
        { juce::ToggleButton::textColourId, 0xfff1e8df },
        { juce::ToggleButton::tickColourId, 0xffd99a65 },
        { juce::TextEditor::backgroundColourId, 0xff2b2825 },
        { juce::TextEditor::textColourId, 0xfff1e8df },
        { juce::TextEditor::outlineColourId, 0xff554a42 },
        { juce::TextEditor::highlightColourId, 0xff754824 },
        { juce::AlertWindow::backgroundColourId, 0xff1a1714 },
        { juce::AlertWindow::textColourId, 0xfff1e8df },
        { juce::AlertWindow::outlineColourId, 0xffb87333 },
    };

    // The failure message prints the ID in hex, so a mismatch names the failing entry.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // Children inherit it, so the buttons use the table too.
    EXPECT_EQ (Access::playButton (editor).findColour (juce::TextButton::buttonColourId).getARGB(), 0xff2b2825u);
    // The remove button's off-text colour is not in the table, so it must be set on the button
    // itself, on top of the inherited look and feel.
    EXPECT_EQ (Access::removeSongButton (editor).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffef9a91u);
}

TEST_F (EditorConstruction, ButtonsHaveTheirTextsCursorAndRefuseFocus)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    // Twelve TextButtons, each paired with its expected caption. The loop button is checked on its
    // own below because its cursor differs.
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &Access::deleteLibraryButton (editor), "-" },   { &Access::newLibraryButton (editor), "+" },
        { &Access::previousSongButton (editor), "<" },    { &Access::nextSongButton (editor), ">" },
        { &Access::playButton (editor), "Play" },         { &Access::stopButton (editor), "Stop" },
        { &Access::halfSpeedButton (editor), "1/2 Speed" }, { &Access::tuneItButton (editor), "Tune It" },
        { &Access::setLoopStartButton (editor), "Set start" }, { &Access::setLoopEndButton (editor), "Set end" },
        { &Access::addSongButton (editor), "+  Add Song" }, { &Access::removeSongButton (editor), "Remove Song" },
    };

    for (const auto& [button, text] : buttons)
    {
        EXPECT_EQ (button->getButtonText(), juce::String (text));
        EXPECT_FALSE (componentTakesFocus (*button)) << text;
        EXPECT_TRUE (button->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << text;
        // Each listed button must be a direct child of the editor, not of the tray or another
        // container.
        EXPECT_EQ (button->getParentComponent(), &editor) << text;
    }

    // Loop follows the same focus rule but keeps the default MouseCursor instead of the pointing
    // hand.
    EXPECT_EQ (Access::loopButton (editor).getButtonText(), "Loop");
    EXPECT_FALSE (componentTakesFocus (Access::loopButton (editor)));
    EXPECT_TRUE (Access::loopButton (editor).getMouseCursor() == juce::MouseCursor());

    // The casts to Component* give the initializer list a single element type across the combo
    // box, list, sliders and tab.
    for (juce::Component* c : { (juce::Component*) &Access::libraryBox (editor), (juce::Component*) &Access::songList (editor),
                                (juce::Component*) &Access::positionSlider (editor), (juce::Component*) &Access::volumeKnob (editor),
                                (juce::Component*) &Access::speedKnob (editor), (juce::Component*) &Access::pitchKnob (editor),
                                (juce::Component*) &Access::tunerTab (editor) })
        EXPECT_FALSE (componentTakesFocus (*c)) << c->getComponentID();

    // The component ID and tooltips are fixed strings that other code and the user see, so they
    // are checked verbatim.
    EXPECT_EQ (Access::tuneItButton (editor).getComponentID(), "tune-it");
    EXPECT_EQ (Access::newLibraryButton (editor).getTooltip(), "New library");
    EXPECT_EQ (Access::deleteLibraryButton (editor).getTooltip(), "Delete library");
    EXPECT_EQ (Access::libraryBox (editor).getTooltip(), "Click the name to rename it. Use the arrow to switch libraries.");
}

TEST_F (EditorConstruction, KnobsAndSliderHaveTheirRangesBoxesAndResetValues)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    // One row per knob: the expected component ID and name, the range and step, the value box
    // size, and the value a double-click restores.
    struct Case
    {
        juce::Slider* slider;
        const char* id;
        const char* name;
        double min, max, step;
        int boxWidth, boxHeight;
        double resetValue;
    };

    // The volume knob has an empty ID and name, unlike speed and pitch, so its row expects empty
    // strings.
    const Case cases[] = {
        { &Access::volumeKnob (editor), "", "", -60.0, 6.0, 0.1, 78, 18, -6.0 },
        { &Access::speedKnob (editor), "speed-knob", "Speed", 50.0, 125.0, 0.01, 96, 16, 100.0 },
        { &Access::pitchKnob (editor), "pitch-knob", "Pitch", -12.0, 12.0, 1.0, 96, 16, 0.0 },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE tags each failure with the knob name. For volume that name is empty.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.slider->getComponentID(), juce::String (c.id));
        EXPECT_EQ (c.slider->getName(), juce::String (c.name));
        EXPECT_DOUBLE_EQ (c.slider->getMinimum(), c.min);
        EXPECT_DOUBLE_EQ (c.slider->getMaximum(), c.max);
        EXPECT_DOUBLE_EQ (c.slider->getInterval(), c.step);
        EXPECT_EQ (c.slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (c.slider->isTextBoxEditable());
        EXPECT_EQ (c.slider->getTextBoxWidth(), c.boxWidth);
        EXPECT_EQ (c.slider->getTextBoxHeight(), c.boxHeight);
        EXPECT_TRUE (c.slider->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (c.slider->getDoubleClickReturnValue(), c.resetValue);
    }

    // The value boxes show the knobs' own texts from the start.
    const auto boxText = [] (juce::Slider& knob)
    {
        // The value box is the slider's Label child. The first Label found supplies the text, or
        // an empty String if there is none.
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();
        return juce::String();
    };
    // These are the reset values as the knobs format them. -6 gets one decimal and the ' dB'
    // suffix, 100 gets two decimals and '%', and 0 is a whole number of semitones.
    EXPECT_EQ (boxText (Access::volumeKnob (editor)), "-6.0 dB");
    EXPECT_EQ (boxText (Access::speedKnob (editor)), "100.00%");
    EXPECT_EQ (boxText (Access::pitchKnob (editor)), "0 st");

    EXPECT_EQ (Access::volumeKnob (editor).getTextValueSuffix(), " dB");
    // Speed and pitch format through their own text functions: 87.5 becomes '87.50%', and a
    // positive pitch gains an explicit plus sign, so 3 becomes '+3 st'.
    EXPECT_EQ (Access::speedKnob (editor).getTextFromValue (87.5), "87.50%");
    EXPECT_EQ (Access::pitchKnob (editor).getTextFromValue (3.0), "+3 st");

    // The position slider is a plain horizontal bar with no value box.
    auto& position = Access::positionSlider (editor);
    EXPECT_EQ (position.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (position.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (EditorConstruction, LabelsFollowTheLabelStyleAndLetClicksThrough)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    struct Case
    {
        juce::Label* label;
        const char* id;
        juce::uint32 colour;
        float height;
        juce::Justification justification;
    };

    const auto left = juce::Justification (juce::Justification::centredLeft);
    const auto right = juce::Justification (juce::Justification::centredRight);
    // The count and time labels are right-aligned at 13 px. The three tuner readouts are
    // left-aligned at 12 px, and the loop readout is left-aligned at 13 px. The count and loop
    // labels share one colour, and the rest share another.
    const Case cases[] = {
        { &Access::songCountLabel (editor), "", 0xffaaa097, 13.0f, right },
        { &Access::timeLabel (editor), "", 0xfff1e8df, 13.0f, right },
        { &Access::tuningReadout (editor), "tuning-readout", 0xfff1e8df, 12.0f, left },
        { &Access::suggestedPitchReadout (editor), "suggested-pitch-readout", 0xfff1e8df, 12.0f, left },
        { &Access::confidenceReadout (editor), "confidence-readout", 0xfff1e8df, 12.0f, left },
        { &Access::loopReadout (editor), "", 0xffaaa097, 13.0f, left },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.label->getComponentID(), juce::String (c.id));
        EXPECT_EQ (c.label->findColour (juce::Label::textColourId).getARGB(), c.colour);
        EXPECT_FLOAT_EQ (c.label->getFont().getHeight(), c.height);
        EXPECT_FALSE (c.label->getFont().isBold());
        EXPECT_EQ (c.label->getJustificationType(), c.justification);
        // Both flags start true so that the test fails if getInterceptsMouseClicks left them
        // untouched. Both must come back false, so clicks pass through each label to whatever lies
        // beneath it.
        bool self = true, children = true;
        c.label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}

TEST_F (EditorConstruction, WordmarksParseWithTheirProportionsAndColours)
{
    CantrelPlayerAudioProcessorEditor editor (processor);

    auto& corner = Access::ambrelWordmark (editor);
    auto& product = Access::creamWordmark (editor);
    // ASSERT stops the test before a null wordmark is dereferenced below.
    ASSERT_NE (corner, nullptr);
    ASSERT_NE (product, nullptr);

    // Single-line lettering: about 10.5 : 1 and 13.8 : 1.
    const auto cornerBounds = corner->getDrawableBounds();
    const auto productBounds = product->getDrawableBounds();
    // 7607/724 is about 10.51 and 9967/724 about 13.77. The ±0.6 tolerance accepts ratios of
    // roughly 9.9 to 11.1 and 13.2 to 14.4.
    EXPECT_NEAR (cornerBounds.getWidth() / cornerBounds.getHeight(), 7607.0 / 724.0, 0.6);
    EXPECT_NEAR (productBounds.getWidth() / productBounds.getHeight(), 9967.0 / 724.0, 0.6);

    // replaceColour reports whether the colour was present.
    EXPECT_TRUE (corner->replaceColour (juce::Colour (0xffb87333), juce::Colour (0xffb87333)));
    EXPECT_TRUE (product->replaceColour (juce::Colour (0xfff1e8df), juce::Colour (0xfff1e8df)));
    EXPECT_FALSE (product->replaceColour (juce::Colour (0xffb87333), juce::Colour (0xffb87333)));
}

TEST_F (EditorConstruction, TrayAndTabAreTheFrontMostChildren)
{
    CantrelPlayerAudioProcessorEditor editor (processor);
    // Children are ordered back to front, so the last index is the front-most. The tab sits above
    // the tray, and both sit above every other control.
    const auto count = editor.getNumChildComponents();
    ASSERT_GE (count, 2);
    EXPECT_EQ (editor.getChildComponent (count - 1), &Access::tunerTab (editor));
    EXPECT_EQ (editor.getChildComponent (count - 2), &Access::tunerTray (editor));
    EXPECT_EQ (Access::tunerTray (editor).getComponentID(), "tuner-tray");
    EXPECT_EQ (Access::tunerView (editor).getParentComponent(), &Access::tunerTray (editor));
    EXPECT_EQ (Access::tunerTab (editor).getComponentID(), "tuner-tab");
    EXPECT_EQ (Access::tunerTab (editor).getButtonText(), "TUNER");
    EXPECT_EQ (Access::songList (editor).getComponentID(), "song-list");
    // The analysis pool has a single worker thread, so analysis jobs run one at a time; the
    // teardown test below relies on this.
    EXPECT_EQ (Access::analysisPool (editor).getNumThreads(), 1);
}

TEST_F (EditorConstruction, FirstTickRunsInsideTheConstructor)
{
    // One library named Default holding two songs of 125 s and 30 s, with library 0 active and
    // song 0 current.
    EditorTestSupport::setLibraries (processor, { { "Default", { { "One", 125.0 }, { "Two", 30.0 } } } }, 0, 0);
    CantrelPlayerAudioProcessorEditor editor (processor);

    // The labels already hold the first tick's text with no timer fired: the count shows the two
    // songs, and the current song's 125 s prints as 2:05.
    EXPECT_EQ (Access::songCountLabel (editor).getText(), "2 / 100");
    EXPECT_EQ (Access::timeLabel (editor).getText(), "0:00  /  2:05");
    EXPECT_EQ (Access::tuningReadout (editor).getText(), "Not analyzed");
    EXPECT_EQ (Access::loopReadout (editor).getText(), "Loop is off");
    // The tick records the library version it has shown, so a later tick can tell whether the
    // library changed. updatingControls is false again once the tick has finished writing to the
    // controls.
    EXPECT_EQ (Access::lastLibraryVersion (editor), processor.libraryVersion.load());
    EXPECT_FALSE (Access::updatingControls (editor));
    EXPECT_EQ (Access::libraryBox (editor).getText(), "Default");
}

TEST_F (EditorConstruction, TeardownInterruptsARunningAnalysisJob)
{
    // Sets started on entry, then polls shouldExit every millisecond until the pool asks it to
    // stop, and records that request in toldToStop.
    struct LongJob : juce::ThreadPoolJob
    {
        std::atomic<bool>& started;
        std::atomic<bool>& toldToStop;

        LongJob (std::atomic<bool>& s, std::atomic<bool>& t) : juce::ThreadPoolJob ("tuning"), started (s), toldToStop (t) {}

        JobStatus runJob() override
        {
            started = true;
            while (! shouldExit())
                juce::Thread::sleep (1);
            toldToStop = true;
            return jobHasFinished;
        }
    };

    std::atomic<bool> started { false }, toldToStop { false }, queuedRan { false };
    {
        CantrelPlayerAudioProcessorEditor editor (processor);
        auto& pool = Access::analysisPool (editor);
        // The pool deletes this job when it finishes. The lambda queued after it cannot start
        // while the single worker is busy with LongJob.
        pool.addJob (new LongJob (started, toldToStop), true);
        pool.addJob ([&queuedRan] { queuedRan = true; });

        // Waiting for started ensures the editor is destroyed while the job is running, not while
        // it is still queued.
        while (! started)
            juce::Thread::sleep (1);
    }

    // Destroying the editor must signal the running job to exit, and the queued lambda must never
    // get to run.
    EXPECT_TRUE (toldToStop.load());
    EXPECT_FALSE (queuedRan.load());
}
