#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LedRingLayout.h"

namespace OrvaneControls
{

// Draws a rotary slider as a dark knob inside a ring of LED bars in an accent
// colour, and gives its value box double-click editing in the same colours.
class LedRingLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LedRingLookAndFeel (juce::Colour accentColour, LedRingLayout ringLayout);
    ~LedRingLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    const juce::Colour accent;
    const LedRingLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedRingLookAndFeel)
};

} // namespace OrvaneControls
