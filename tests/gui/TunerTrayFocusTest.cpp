// The tuner tray's controls on a real window: focus after the tab and the
// close button, and the reference knob held by the user.

#include "support/DesktopInput.h"
#include "support/EditorTestAccess.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
juce::Slider* referenceKnob (AmbrelTunerView& view)
{
    for (auto* child : view.getChildren())
        if (child->getComponentID() == "reference-a-slider")
            return dynamic_cast<juce::Slider*> (child);
    return nullptr;
}

struct TrayOnScreen : ::testing::Test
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

TEST_F (TrayOnScreen, TheTabLeavesATextFieldItsFocusAndTheCloseButtonTakesItBack)
{
    processor.tunerTrayOpen = true;
    showEditor();
    ASSERT_TRUE (editor->hasKeyboardFocus (false));

    // A text field (as a knob's value box opens one) has the focus.
    juce::TextEditor field;
    field.setBounds (300, 300, 200, 24);
    editor->addAndMakeVisible (field);
    // Without a window manager the X focus follows the pointer: keep it over
    // the part of the window that stays when the tray closes.
    const auto inside = field.getScreenBounds().getCentre();
    ASSERT_TRUE (DesktopInput::moveTo (inside));

    // The window system may hand the window its focus only a little later.
    for (int i = 0; i < 50 && ! field.hasKeyboardFocus (false); ++i)
    {
        field.grabKeyboardFocus();
        pumpMessages (20);
    }
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    // The window grows and shrinks with the tray; a window manager may take
    // the input focus from it for a moment while it does, and the toolkit
    // gives it back to the component that had it. What counts is where the
    // focus is once the window has settled.
    const auto settledOn = [] (juce::Component& c) { return pumpUntil ([&] { return c.hasKeyboardFocus (false); }, 3000); };

    Access::tunerTab (*editor).onClick(); // closing
    EXPECT_FALSE (processor.tunerTrayOpen.load());
    EXPECT_TRUE (settledOn (field));

    Access::tunerTab (*editor).onClick(); // opening again
    EXPECT_TRUE (settledOn (field));

    Access::tunerView (*editor).onCloseRequested();
    EXPECT_FALSE (processor.tunerTrayOpen.load());
    EXPECT_TRUE (settledOn (*editor));
    editor->removeChildComponent (&field);
}

TEST_F (TrayOnScreen, TheStoredReferenceDoesNotMoveAKnobTheUserHolds)
{
    processor.tunerTrayOpen = true;
    showEditor();
    auto& view = Access::tunerView (*editor);
    auto* knob = referenceKnob (view);
    ASSERT_NE (knob, nullptr);
    ASSERT_DOUBLE_EQ (knob->getValue(), 440.0);

    const auto centre = knob->getScreenBounds().getCentre().translated (0, -10);
    ASSERT_TRUE (DesktopInput::moveTo (centre) && DesktopInput::xdotool ({ "mousedown", "1" }));
    pumpMessages (50);
    ASSERT_TRUE (knob->isMouseButtonDown());

    view.setReferenceHz (445.0f);
    EXPECT_DOUBLE_EQ (knob->getValue(), 440.0);

    ASSERT_TRUE (DesktopInput::xdotool ({ "mouseup", "1" }));
    pumpMessages (50);
    view.setReferenceHz (445.0f);
    EXPECT_DOUBLE_EQ (knob->getValue(), 445.0);
}
