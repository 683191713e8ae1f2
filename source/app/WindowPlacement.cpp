/*
 * Clamps the x and y of the window's top-left corner separately so that it lies inside the usable
 * area.
 */
#include "WindowPlacement.h"

juce::Point<int> topLeftWithinUsableArea (juce::Rectangle<int> window, juce::Rectangle<int> usableArea)
{
    const auto within = [] (int start, int size, int areaStart, int areaEnd)
    {
        // A window larger than the area gets areaStart as both limits.
        return juce::jlimit (areaStart, juce::jmax (areaStart, areaEnd - size), start);
    };

    return { within (window.getX(), window.getWidth(), usableArea.getX(), usableArea.getRight()),
             within (window.getY(), window.getHeight(), usableArea.getY(), usableArea.getBottom()) };
}
