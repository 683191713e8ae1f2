#pragma once

#include <juce_graphics/juce_graphics.h>

// Where a window goes on a screen so that a person can always reach its
// title bar to move it: its top-left corner lies within the screen's usable
// area. A window that fits is kept wholly inside the area; one taller (or
// wider) than the area starts at the area's top (or left) edge, and the part
// that does not fit hangs below (or to the right).
juce::Point<int> topLeftWithinUsableArea (juce::Rectangle<int> window, juce::Rectangle<int> usableArea);
