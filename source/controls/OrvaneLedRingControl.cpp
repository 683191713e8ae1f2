#include "controls/OrvaneLedRingControl.h"

namespace OrvaneControls
{

OrvaneLedRingControl::OrvaneLedRingControl (juce::Colour accent, LedRingLayout layout)
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow),
      ledRingLookAndFeel (accent, layout)
{
    getProperties().set ("orvaneLedRing", true);

    // 270 degrees from 7:30 over the top to 4:30, clockwise from 12 o'clock.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                         juce::MathConstants<float>::pi * 2.75f,
                         true);

    // A shorter drag than the toolkit's 250 pixels covers the whole range.
    setMouseDragSensitivity (180);
    setVelocityBasedMode (false);
    setScrollWheelEnabled (true);
    setTextBoxIsEditable (true);

    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffe8e0d8));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // The slider rebuilds its value box through the new look-and-feel.
    setLookAndFeel (&ledRingLookAndFeel);

    makeValueBoxesEditableOnDoubleClickOnly();
}

OrvaneLedRingControl::~OrvaneLedRingControl()
{
    // The look-and-feel member dies before the slider base: let go of it first.
    setLookAndFeel (nullptr);
}

void OrvaneLedRingControl::enablementChanged()
{
    // The toolkit switches the box to single-click editing when re-enabled;
    // a click on the box must not start typing, so restore double-click only.
    juce::Slider::enablementChanged();
    makeValueBoxesEditableOnDoubleClickOnly();
}

void OrvaneLedRingControl::makeValueBoxesEditableOnDoubleClickOnly()
{
    // A box its owner made read-only stays closed.
    const auto editable = isTextBoxEditable();

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setEditable (false, editable, false);
            // An editable label asks for the keyboard focus, and a click on it
            // would keep the focus inside the knob, which then turns with the
            // arrow keys. The box's text field takes the focus by itself while
            // it is open; the label never needs it.
            label->setWantsKeyboardFocus (false);
            label->setMouseClickGrabsKeyboardFocus (false);
        }
}

} // namespace OrvaneControls
