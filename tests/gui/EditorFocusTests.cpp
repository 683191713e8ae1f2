#include "support/EditorTestAccess.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// Lets the window system deliver focus and paint events.
struct EditorOnScreen : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;

    void showEditor()
    {
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        showOnScreen (*editor);
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (50);
    }
};
} // namespace

TEST_F (EditorOnScreen, TakesTheKeyboardFocusWhenShown)
{
    showEditor();
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
}

TEST_F (EditorOnScreen, ClickedControlsLeaveTheFocusWithTheEditor)
{
    showEditor();
    ASSERT_TRUE (editor->hasKeyboardFocus (false));

    for (juce::Component* c : { (juce::Component*) &Access::addSongButton (*editor),
                                (juce::Component*) &Access::loopButton (*editor),
                                (juce::Component*) &Access::libraryBox (*editor),
                                (juce::Component*) &Access::songList (*editor) })
    {
        // What a click does to a control that wants the focus.
        c->grabKeyboardFocus();
        pumpMessages (20);
        EXPECT_TRUE (editor->hasKeyboardFocus (false)) << c->getComponentID();
    }
}

TEST_F (EditorOnScreen, LeavesTheFocusInAnOpenTextField)
{
    showEditor();

    // A name window's text field has the focus when the editor is shown again.
    juce::TextEditor field;
    field.setBounds (300, 300, 200, 24);
    field.addToDesktop (0);
    field.setVisible (true);
    editor->setVisible (false);
    // On a desktop the window manager hands the focus to the new window in
    // its own time; the field takes it once that has settled.
    pumpUntil ([&] { return field.getPeer() != nullptr && field.getPeer()->isFocused(); }, 5000);
    field.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    // The editor's own answer to becoming visible, before any window manager
    // decides which window to activate.
    editor->setVisible (true);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->hasKeyboardFocus (false));
}

TEST_F (EditorOnScreen, LabelsLetClicksThroughToTheEditor)
{
    showEditor();
    for (auto* label : { &Access::timeLabel (*editor), &Access::tuningReadout (*editor), &Access::loopReadout (*editor) })
        EXPECT_EQ (editor->getComponentAt (label->getBounds().getCentre()), editor.get()) << label->getComponentID();
}
