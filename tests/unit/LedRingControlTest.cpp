/*
 * Checks how the LED ring knob sets itself up as a slider and how its value box can be edited. The
 * helpers find the single label child that the slider keeps as its value box and assert its edit
 * flags. The tests run those checks again after each step that makes the toolkit rebuild the box
 * or change enablement. Each test builds its own knob, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "controls/OrvaneLedRingControl.h"

using OrvaneControls::LedRingLayout;
using OrvaneControls::LedRingLookAndFeel;
using OrvaneControls::OrvaneLedRingControl;

namespace
{
// Every knob here is built with this colour, and the value box's editing outline is expected to
// come back as the same colour.
const juce::Colour accent (0xffb87333);

// Only direct children are searched, and the value box should be the only label among them, so an
// extra or missing label shows up as a wrong count.
std::vector<juce::Label*> valueBoxesOf (juce::Component& control)
{
    std::vector<juce::Label*> boxes;
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            boxes.push_back (label);
    return boxes;
}

// Records a failure unless exactly one label was found, then returns the first.
juce::Label& onlyValueBox (juce::Component& control)
{
    auto boxes = valueBoxesOf (control);
    EXPECT_EQ (boxes.size(), 1u);
    return *boxes.front();
}

// A single click must not open the box and a double click must, and moving focus away must keep
// the typed text rather than discard it.
void expectDoubleClickEditingOnly (juce::Component& control)
{
    auto& box = onlyValueBox (control);
    EXPECT_FALSE (box.isEditableOnSingleClick());
    EXPECT_TRUE (box.isEditableOnDoubleClick());
    EXPECT_FALSE (box.doesLossOfFocusDiscardChanges());
}
} // namespace

TEST (LedRingControl, ConstructionSetsKnobBehaviourAndLooks)
{
    OrvaneLedRingControl knob (accent, { 54.0f, 0.38f });

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), 80);
    EXPECT_EQ (knob.getTextBoxHeight(), 20);

    const auto rotary = knob.getRotaryParameters();
    // These are 1.25π and 2.75π, a 270-degree sweep that the drawing test also assumes when it
    // places the LEDs.
    EXPECT_NEAR (rotary.startAngleRadians, 3.92699f, 1.0e-5f);
    EXPECT_NEAR (rotary.endAngleRadians, 8.63938f, 1.0e-5f);
    EXPECT_TRUE (rotary.stopAtEnd);

    EXPECT_EQ (knob.getMouseDragSensitivity(), 180);
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_TRUE (knob.isScrollWheelEnabled());
    EXPECT_TRUE (knob.isTextBoxEditable());

    EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe8e0d8));
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);

    // The control marks itself with this component property and installs its own look-and-feel.
    EXPECT_TRUE ((bool) knob.getProperties()["orvaneLedRing"]);
    EXPECT_NE (dynamic_cast<LedRingLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
}

TEST (LedRingControl, ValueBoxOpensOnDoubleClickOnlyWithEditingColours)
{
    OrvaneLedRingControl knob (accent, { 112.0f, 0.5f });
    expectDoubleClickEditingOnly (knob);

    auto& box = onlyValueBox (knob);
    EXPECT_EQ (box.findColour (juce::Label::backgroundWhenEditingColourId), juce::Colour (0xff1a1714));
    EXPECT_EQ (box.findColour (juce::Label::textWhenEditingColourId), juce::Colour (0xffe8e0d8));
    EXPECT_EQ (box.findColour (juce::Label::outlineWhenEditingColourId), accent);
}

TEST (LedRingControl, RebuiltValueBoxesStayDoubleClickOnly)
{
    // The toolkit rebuilds the box on every text-box style or colour change.
    OrvaneLedRingControl knob (accent, { 36.0f, 0.42f });

    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 96, 16);
    expectDoubleClickEditingOnly (knob);

    // This colour change rebuilds the box again, and the box's editing text colour must follow the
    // slider's new colour, not the one set at construction.
    const juce::Colour ownText (0xd9f0e6da);
    knob.setColour (juce::Slider::textBoxTextColourId, ownText);
    expectDoubleClickEditingOnly (knob);
    EXPECT_EQ (onlyValueBox (knob).findColour (juce::Label::textWhenEditingColourId), ownText);
}

TEST (LedRingControl, DisablingAndEnablingKeepsDoubleClickEditing)
{
    juce::Component parent;
    OrvaneLedRingControl knob (accent, { 54.0f, 0.38f });
    parent.addAndMakeVisible (knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 78, 18);

    // A box rebuilt while disabled is closed by the toolkit; enabling opens it
    // again, on a double click only.
    struct Step { const char* what; std::function<void()> apply; bool check; };
    // The steps run in order against the same knob, and check says whether the double-click rule
    // is asserted straight after a step.
    const Step steps[] = {
        { "knob disabled",    [&] { knob.setEnabled (false); }, true },
        { "knob enabled",     [&] { knob.setEnabled (true); }, true },
        { "parent disabled",  [&] { parent.setEnabled (false); }, true },
        { "parent enabled",   [&] { parent.setEnabled (true); }, true },
        { "disabled again",   [&] { knob.setEnabled (false); }, true },
        { "rebuilt while off", [&] { knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18); }, false },
        { "enabled again",    [&] { knob.setEnabled (true); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.apply();
        if (step.check)
            expectDoubleClickEditingOnly (knob);
    }
}

// The box was styled read-only, so a disable and enable cycle must not turn editing back on, by
// either single or double click.
TEST (LedRingControl, ReadOnlyValueBoxStaysClosedAfterEnablementChanges)
{
    OrvaneLedRingControl knob (accent, { 54.0f, 0.38f });
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 78, 18);

    knob.setEnabled (false);
    knob.setEnabled (true);

    auto& box = onlyValueBox (knob);
    EXPECT_FALSE (box.isEditableOnSingleClick());
    EXPECT_FALSE (box.isEditableOnDoubleClick());
}
