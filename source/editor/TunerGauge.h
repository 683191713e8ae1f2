#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/AmbrelPitchAnalyser.h"

// The tuner gauge's arithmetic and texts, kept apart from the view so that the
// rules can be checked without painting: 51 segments for -50..+50 cents, a
// pointer on the segment nearest the reading, and colour bands by deviation.
namespace TunerGauge
{
constexpr int segmentCount = 51;

// The band colour (opaque) for a deviation in cents; the sign is ignored.
juce::Colour bandColour (float cents);

// The cents value a segment stands for, as a distance from the centre (0..50).
int segmentDeviation (int segment);

// The segment the pointer sits on: the reading's cents clamped to the strip;
// 25 (the centre) for an invalid reading.
int pointerSegment (const AmbrelPitchAnalyser::TuningReading& reading);

// Within 3 cents either way the three middle segments light together.
bool isInTune (const AmbrelPitchAnalyser::TuningReading& reading);

bool isSegmentLit (int segment, const AmbrelPitchAnalyser::TuningReading& reading);

// "+3.2 cents", "-12.0 cents", "0.0 cents" (tiny deviations read as 0.0).
juce::String centsText (float cents);

// "LISTENING" / "FINDING PITCH" without a note, else "FLAT", "SHARP" or "IN TUNE".
juce::String statusText (const AmbrelPitchAnalyser::TuningReading& reading, float inputLevel);

// The status colour: the band colour of the deviation for a valid reading.
juce::Colour statusColour (const AmbrelPitchAnalyser::TuningReading& reading, juce::Colour accent);

// Where the segment strip lies inside the gauge's inner panel.
struct Strip
{
    bool drawable = false; // false when the panel is too small for the strip
    float x0 = 0, top = 0, width = 0, height = 0;
    float segmentWidth = 0, pitch = 0, centreY = 0, tallHeight = 0, shortHeight = 0;

    float segmentX (int segment) const { return x0 + (float) segment * pitch; }
    float segmentHeight (int segment) const { return segmentDeviation (segment) <= 2 ? tallHeight : shortHeight; }
};

Strip stripFor (juce::Rectangle<float> inner);
} // namespace TunerGauge
