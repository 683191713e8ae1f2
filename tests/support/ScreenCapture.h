#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a person sees: pixels read back from the X screen, not a fresh
// rendering of a component, so a part of a window that was never repainted
// shows its old content here.
namespace ScreenCapture
{
// The screen's pixels in the given area (screen coordinates); an invalid
// image when the screen cannot be read.
juce::Image grab (juce::Rectangle<int> screenArea);

// The screen area a component covers.
juce::Rectangle<int> areaOf (const juce::Component&);

// How many pixels of the image area satisfy the condition.
int countPixels (const juce::Image&, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& condition);

// Text drawn in a light colour on a dark background: the pixels clearly
// brighter than the background.
bool isLightInk (juce::Colour);
} // namespace ScreenCapture
