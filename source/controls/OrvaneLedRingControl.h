#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LedRingLayout.h"
#include "controls/LedRingLookAndFeel.h"

namespace OrvaneControls
{

// The system's rotary knob: turned by vertical drag or the mouse wheel, its
// value shown in a box below that opens for typing on a double click only.
// Range, step, value texts and callbacks are set through juce::Slider.
class OrvaneLedRingControl : public juce::Slider
{
public:
    OrvaneLedRingControl (juce::Colour accent, LedRingLayout layout);
    ~OrvaneLedRingControl() override;

    void enablementChanged() override;

private:
    void makeValueBoxesEditableOnDoubleClickOnly();

    // Declared after the base, so it is destroyed before it; the destructor
    // detaches it first so no component refers to it when it goes.
    LedRingLookAndFeel ledRingLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneLedRingControl)
};

} // namespace OrvaneControls
