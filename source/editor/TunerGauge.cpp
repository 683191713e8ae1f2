/*
 * Maps a tuning reading onto the 51-segment strip and its texts. pointerSegment turns cents into a
 * segment index, and isSegmentLit combines that index with the in-tune rule. bandColour colours
 * each segment by its segmentDeviation, and stripFor turns the panel's inner rectangle into the
 * geometry the view paints from.
 */
#include "TunerGauge.h"

#include <cmath>

namespace TunerGauge
{
juce::Colour bandColour (float cents)
{
    const auto d = std::abs (cents);

    // Five bands by absolute cents, each bound inclusive: 4 cents is still the first band, 4.1 the
    // second.
    if (d <= 4.0f)  return juce::Colour (0xff54df6a);
    if (d <= 18.0f) return juce::Colour (0xffb5dc3c);
    if (d <= 32.0f) return juce::Colour (0xffefb43a);
    if (d <= 42.0f) return juce::Colour (0xffef792f);
    return juce::Colour (0xffe54236);
}

int segmentDeviation (int segment)
{
    // Segment 0 gives |0 - 50| = 50, segment 25 gives 0 and segment 50 gives 50; each segment is 2
    // cents, so segment 24 gives |48 - 50| = 2.
    return std::abs (segment * 100 / 50 - 50);
}

int pointerSegment (const AmbrelPitchAnalyser::TuningReading& reading)
{
    const auto c = reading.valid ? juce::jlimit (-50.0f, 50.0f, reading.cents) : 0.0f;
    // roundToInt sends halves to the even neighbour: +25 cents (37.5) gives 38.
    return juce::roundToInt ((c + 50.0f) * 50.0f / 100.0f);
}

bool isInTune (const AmbrelPitchAnalyser::TuningReading& reading)
{
    return reading.valid && std::abs (reading.cents) <= 3.0f;
}

bool isSegmentLit (int segment, const AmbrelPitchAnalyser::TuningReading& reading)
{
    if (! reading.valid)
        return false;

    // With the reading within 3 cents, segments 24 to 26 (deviation up to 2) light together with
    // the pointer.
    return segment == pointerSegment (reading) || (segmentDeviation (segment) <= 2 && isInTune (reading));
}

juce::String centsText (float cents)
{
    // Anything under 0.05 either way becomes exactly 0, so -0.04 reads "0.0 cents" with no sign.
    const auto v = std::abs (cents) < 0.05f ? 0.0f : cents;
    return (v > 0.0f ? "+" : "") + juce::String (v, 1) + " cents";
}

juce::String statusText (const AmbrelPitchAnalyser::TuningReading& reading, float inputLevel)
{
    if (! reading.valid)
        return inputLevel < 0.0025f ? "LISTENING" : "FINDING PITCH";

    if (reading.cents < -3.0f) return "FLAT";
    if (reading.cents > 3.0f)  return "SHARP";
    return "IN TUNE";
}

juce::Colour statusColour (const AmbrelPitchAnalyser::TuningReading& reading, juce::Colour accent)
{
    return reading.valid ? bandColour (reading.cents) : accent.withAlpha ((juce::uint8) 0xd1);
}

Strip stripFor (juce::Rectangle<float> inner)
{
    Strip s;
    s.width = juce::jmax (inner.getWidth() - 24.0f, 0.0f);
    s.height = juce::jmax (juce::jmax (inner.getHeight() - 36.0f, 0.0f) - 8.0f, 0.0f);

    if (s.width < 40.0f || s.height < 24.0f)
        return s;

    s.drawable = true;
    // 51 segments with 50 gaps of 3 pixels fill the strip exactly.
    s.segmentWidth = (s.width - 150.0f) / (float) segmentCount;
    s.pitch = s.segmentWidth + 3.0f;
    s.x0 = inner.getX() + 12.0f;
    s.top = inner.getY() + 18.0f;
    s.centreY = s.top + s.height / 2.0f;
    s.tallHeight = juce::jmin (s.height, 112.0f);
    s.shortHeight = 0.875f * s.tallHeight;
    return s;
}
} // namespace TunerGauge
