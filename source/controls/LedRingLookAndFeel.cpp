/*
 * Paints a rotary slider in layers, from back to front: a gradient bezel, a faint accent ring, a
 * shaded knob, a circle of LED bars lit in proportion to the value, and a double arrow over the
 * knob. Every size is derived from the ring diameter d, so strokes and gaps scale together, and
 * floors keep thin lines visible on small rings. A disabled slider dims the accent layers, the
 * knob outline and the arrow by one alpha factor.
 */
#include "controls/LedRingLookAndFeel.h"

#include <cmath>

namespace OrvaneControls
{

namespace
{
// Used only when the slider passes a non-finite angle; together they span 270 degrees.
constexpr float defaultStartAngle = 3.926991f; // 1.25 pi
constexpr float defaultEndAngle   = 8.63938f;  // 2.75 pi
constexpr float disabledAlpha     = 0.45f;

// The colour with its alpha byte replaced by v (0..1, rounded to a byte).
juce::Colour atAlpha (juce::Colour colour, float v)
{
    // Out-of-range values are clamped before the byte cast; for example, 0.28 gives roundToInt
    // (71.4) = 71.
    const auto alpha = v <= 0.0f ? 0
                     : v >= 1.0f ? 255
                                 : juce::roundToInt (v * 255.0f);
    return colour.withAlpha ((juce::uint8) alpha);
}

// Larger rings get more bars: d = 30 gives 25, d = 50 gives 41, d = 100 gives 61.
int ledCountForDiameter (float d)
{
    if (d < 40.0f) return 25;
    if (d < 70.0f) return 41;
    return 61;
}

// The gradient runs from the bounds' top-left corner to the bottom-right corner, with the middle
// colour at midStop along that line.
void fillDiagonalGradientEllipse (juce::Graphics& g, juce::Rectangle<float> area,
                                  juce::uint32 first, float midStop, juce::uint32 middle, juce::uint32 last)
{
    juce::ColourGradient gradient (juce::Colour (first), area.getTopLeft(),
                                   juce::Colour (last), area.getBottomRight(), false);
    gradient.addColour (midStop, juce::Colour (middle));
    g.setGradientFill (gradient);
    g.fillEllipse (area);
}

// Two arrows point away from the centre with a gap o on each side; each shaft is m long, and each
// head reaches 0.34 m sideways and 0.34 m back from its tip.
juce::Path centreMark (float cx, float cy, float knobR)
{
    const auto o = 0.1f * knobR;
    const auto m = 0.32f * knobR;
    juce::Path mark;

    auto segment = [&mark] (float x1, float y1, float x2, float y2)
    {
        mark.startNewSubPath (x1, y1);
        mark.lineTo (x2, y2);
    };

    const auto upperTip = cy - o - m;
    segment (cx, cy - o, cx, upperTip);
    segment (cx, upperTip, cx - 0.34f * m, cy - o - 0.66f * m);
    segment (cx, upperTip, cx + 0.34f * m, cy - o - 0.66f * m);

    const auto lowerTip = cy + o + m;
    segment (cx, cy + o, cx, lowerTip);
    segment (cx, lowerTip, cx - 0.34f * m, cy + o + 0.66f * m);
    segment (cx, lowerTip, cx + 0.34f * m, cy + o + 0.66f * m);

    return mark;
}
} // namespace

LedRingLookAndFeel::LedRingLookAndFeel (juce::Colour accentColour, LedRingLayout ringLayout)
    : accent (accentColour), layout (ringLayout)
{
}

LedRingLookAndFeel::~LedRingLookAndFeel() = default;

void LedRingLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    const auto minSide = (float) juce::jmin (width, height);
    const auto wanted = layout.diameter > 0.0f ? layout.diameter : minSide - 8.0f;
    // d is at least 12, and otherwise no more than the smaller side: a 100 by 80 area with no set
    // diameter gives 72, and a set 90 is cut to 80.
    const auto d = wanted < 12.0f ? 12.0f : juce::jmin (wanted, minSide);
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height * juce::jlimit (0.0f, 1.0f, layout.verticalCentre);
    const auto left = cx - d / 2.0f;
    const auto top = cy - d / 2.0f;
    const auto knobR = 0.335f * d;
    // s is 1 at d = 140, so the multiples of s below are pixel widths at that size.
    const auto s = d / 140.0f;
    const auto a = slider.isEnabled() ? 1.0f : disabledAlpha;

    // Bezel: the same in every state.
    fillDiagonalGradientEllipse (g, { left, top, d, d }, 0xff34312e, 0.48f, 0xff171615, 0xff090909);

    // Thin accent ring on the bezel.
    {
        // The inset is at least half a pixel, and e never goes negative on a tiny ring.
        const auto inset = juce::jmax (s, 0.5f);
        const auto e = juce::jmax (d - 2.0f * inset, 0.0f);
        g.setColour (atAlpha (accent, 0.3f * a));
        g.drawEllipse (left + inset, top + inset, e, e, juce::jmax (1.25f * s, 0.65f));
    }

    // Knob with its outline.
    {
        const auto k = 2.0f * knobR;
        const juce::Rectangle<float> knob (cx - k / 2.0f, cy - k / 2.0f, k, k);
        fillDiagonalGradientEllipse (g, knob, 0xff2c2b2a, 0.42f, 0xff171717, 0xff070707);
        g.setColour (atAlpha (juce::Colour (0xff4a4743), a));
        g.drawEllipse (knob, juce::jmax (s, 0.55f));
    }

    // LED bars, lit from the start angle in proportion to the value.
    {
        const auto count = ledCountForDiameter (d);
        const auto start = std::isfinite (rotaryStartAngle) ? rotaryStartAngle : defaultStartAngle;
        const auto end = std::isfinite (rotaryEndAngle) ? rotaryEndAngle : defaultEndAngle;

        // Ties go to the even neighbour, so a centred value lights 12 of 25.
        const auto proportion = std::isfinite (sliderPosProportional)
                                  ? juce::jlimit (0.0f, 1.0f, sliderPosProportional) : 0.0f;
        const auto lit = juce::jmin (count, (int) std::nearbyint (proportion * (float) count));

        const auto w = juce::jmax (0.03f * d, 0.85f);
        // At d = 140, knobR is 46.9, so h = 65.8 - 46.9 - 3 = 15.9 and rc = 55.85; the bar's outer
        // end sits at 63.8, inside the bezel's radius of 70.
        const auto h = juce::jmax (0.47f * d - knobR - juce::jmax (3.0f * s, 1.0f), 2.2f);
        const auto corner = 0.34f * w;
        const auto rc = knobR + h / 2.0f + 1.0f;

        const juce::PathStrokeType outerGlow (juce::jmax (7.0f * s, 1.5f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType innerGlow (juce::jmax (3.5f * s, 1.0f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        for (int j = 0; j < count; ++j)
        {
            // Bars are spaced evenly, the first at start and the last at end; count is at least
            // 25, so count - 1 is never zero.
            const auto angle = start + ((float) j / (float) (count - 1)) * (end - start);

            juce::Path bar;
            bar.addRoundedRectangle (-w / 2.0f, -h / 2.0f, w, h, corner);
            // The bar is rotated about its own centre and then moved out to radius rc; angle 0
            // puts it straight above the centre because y grows downward.
            bar.applyTransform (juce::AffineTransform::rotation (angle)
                                    .translated (cx + rc * std::sin (angle), cy - rc * std::cos (angle)));

            // Bars fill from the start angle, so the lit ones form one unbroken run.
            if (j < lit)
            {
                // Two wider, fainter strokes under the fill form a glow around each lit bar.
                g.setColour (atAlpha (accent, 0.1f * a));
                g.strokePath (bar, outerGlow);
                g.setColour (atAlpha (accent, 0.22f * a));
                g.strokePath (bar, innerGlow);
                g.setColour (atAlpha (accent, a));
                g.fillPath (bar);
            }
            else
            {
                // Unlit bars stay faintly visible so the whole scale can be seen.
                g.setColour (atAlpha (accent, 0.28f * a));
                g.fillPath (bar);
            }
        }
    }

    // Vertical double arrow: the knob turns by dragging up and down.
    g.setColour (atAlpha (juce::Colour (0xffb9b5b0), 0.78f * a));
    g.strokePath (centreMark (cx, cy, knobR),
                  juce::PathStrokeType (juce::jmax (0.08f * knobR, 0.55f),
                                        juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Label* LedRingLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Editing opens on a double click only, and losing focus does not discard the typed text.
    label->setEditable (false, true, false);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff1a1714));
    label->setColour (juce::Label::textWhenEditingColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::outlineWhenEditingColourId, accent);
    return label;
}

} // namespace OrvaneControls
