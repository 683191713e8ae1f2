#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small "TUNER" tab at the bottom edge that opens and closes the tray.
class TunerTabButton : public juce::Button
{
public:
    TunerTabButton();
    ~TunerTabButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerTabButton)
};
