/*
 * Paints the LED ring knob into an enlarged image over black and compares its pixels with a ring
 * worked out separately from the layout. expectedRing gives the centre, diameter, LED count, bar
 * length and bar-centre radius, and onLedAxis turns an LED index and a radius into a point.
 * pixelAt, carriesAccent and clearlyUnlit then classify what was painted at that point. The tests
 * use the four knob setups in knobUses to check how many LEDs light for a value, what dims when
 * the knob is disabled, how size and centre follow the layout, and that the value box paints no
 * background.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controls/OrvaneLedRingControl.h"

using OrvaneControls::LedRingLayout;
using OrvaneControls::OrvaneLedRingControl;

// The expected picture is worked out here from the ring's geometry (not from
// the drawing code): where each LED bar's centre lies, how many bars there
// are, and how many are lit for a value.
namespace
{
// The knobs are built with this colour, and a lit LED is recognised by matching it.
const juce::Colour accent (0xffb87333);

// Pictures are painted enlarged, as on a high-density display, so that even
// the smallest ring's bars cover whole pixels at their centres.
constexpr float paintScale = 4.0f;

// cx and cy give the ring's centre, d its diameter, and rc the distance from that centre to each
// bar's midpoint, all in component units before paintScale.
struct ExpectedRing
{
    float cx = 0, cy = 0, d = 0, rc = 0, barLength = 0;
    int count = 0;

    // The point of LED j's axis at the given distance from the ring's centre.
    juce::Point<float> onLedAxis (int j, float radius) const
    {
        // Angles run clockwise from 12 o'clock, because x grows with the sine and y shrinks with
        // the cosine. 1.25π is lower left and 2.75π is lower right, so the 270-degree sweep leaves
        // a gap at the bottom; with 41 LEDs, LED 20 sits at 2π, straight up.
        const auto start = juce::MathConstants<float>::pi * 1.25f;
        const auto end = juce::MathConstants<float>::pi * 2.75f;
        // expectedRing only ever sets count to 25, 41 or 61, so count - 1 is never zero.
        const auto angle = start + (float) j / (float) (count - 1) * (end - start);
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    juce::Point<float> ledCentre (int j) const { return onLedAxis (j, rc); }
};

ExpectedRing expectedRing (juce::Rectangle<int> knobArea, LedRingLayout layout)
{
    // A diameter of zero or less means the shorter side less 8. A wanted size under 12 becomes 12
    // even when the area is smaller; any other size is capped at the shorter side. For example, a
    // 130 by 90 area with no diameter gives 82.
    const auto minSide = (float) juce::jmin (knobArea.getWidth(), knobArea.getHeight());
    const auto wanted = layout.diameter > 0 ? layout.diameter : minSide - 8;

    ExpectedRing ring;
    ring.d = wanted < 12 ? 12 : juce::jmin (wanted, minSide);
    ring.cx = (float) knobArea.getX() + (float) knobArea.getWidth() / 2;
    // verticalCentre is a fraction of the height clamped to 0..1, so 1.5 puts the centre on the
    // bottom edge.
    ring.cy = (float) knobArea.getY() + (float) knobArea.getHeight() * juce::jlimit (0.0f, 1.0f, layout.verticalCentre);
    // Below 40 the ring gets 25 LEDs, below 70 it gets 41, and otherwise 61; the volume knob's 54
    // gives 41.
    ring.count = ring.d < 40 ? 25 : (ring.d < 70 ? 41 : 61);

    const auto knobR = 0.335f * ring.d;
    const auto s = ring.d / 140;
    // Worked for d = 54: knobR is 18.09 and the gap is max(3 × 54/140, 1) ≈ 1.16. The bar is then
    // 25.38 − 18.09 − 1.16 ≈ 6.13 long, and rc ≈ 18.09 + 3.07 + 1 ≈ 22.16. At d = 12 the sum falls
    // below 2.2, so the bar is 2.2 long.
    ring.barLength = juce::jmax (0.47f * ring.d - knobR - juce::jmax (3 * s, 1.0f), 2.2f);
    ring.rc = knobR + ring.barLength / 2 + 1;
    return ring;
}

// Painted over opaque black, so every pixel shows what the eye would see.
juce::Image paintKnob (OrvaneLedRingControl& knob)
{
    // The image starts cleared, is filled opaque black, and is then drawn through a paintScale
    // transform, so one component unit spans four image pixels.
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt ((float) knob.getWidth() * paintScale),
                       juce::roundToInt ((float) knob.getHeight() * paintScale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (paintScale));
    knob.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    // Flooring the scaled coordinates picks the image pixel that contains the point.
    return image.getPixelAt ((int) std::floor (p.x * paintScale), (int) std::floor (p.y * paintScale));
}

bool insidePicture (const juce::Image& image, juce::Point<float> p)
{
    const auto x = p.x * paintScale, y = p.y * paintScale;
    return x >= 0 && y >= 0 && x < (float) image.getWidth() && y < (float) image.getHeight();
}

bool carriesAccent (juce::Colour c)
{
    // Each channel must be within 12 of the accent and fully opaque, so antialiased edges and
    // dimmed LEDs do not count as lit.
    return std::abs (c.getRed() - accent.getRed()) <= 12
        && std::abs (c.getGreen() - accent.getGreen()) <= 12
        && std::abs (c.getBlue() - accent.getBlue()) <= 12
        && c.getAlpha() == 255;
}

bool clearlyUnlit (juce::Colour c)
{
    // Only red is compared: a pixel is dark when its red is more than 50 below the accent's. A
    // pixel can therefore be neither lit nor clearly unlit.
    return c.getRed() < accent.getRed() - 50;
}

int brightness (juce::Colour c)
{
    // The sum of red, green and blue (0 to 765), used to compare the same point in two pictures.
    return c.getRed() + c.getGreen() + c.getBlue();
}

// Samples each LED centre once. Since a pixel can be neither lit nor dark, comparing both counts
// with the expected split catches in-between colours.
int litCountOf (const juce::Image& image, const ExpectedRing& ring, int& unlitCount)
{
    int lit = 0;
    unlitCount = 0;
    for (int j = 0; j < ring.count; ++j)
    {
        const auto colour = pixelAt (image, ring.ledCentre (j));
        lit += carriesAccent (colour) ? 1 : 0;
        unlitCount += clearlyUnlit (colour) ? 1 : 0;
    }
    return lit;
}

// Checks LEDs 0..lit-1 carry the accent and the rest do not; LEDs whose
// centre lies outside the picture are skipped.
void expectLitPattern (const juce::Image& image, const ExpectedRing& ring, int lit)
{
    for (int j = 0; j < ring.count; ++j)
    {
        const auto centre = ring.ledCentre (j);
        if (! insidePicture (image, centre))
            continue;

        const auto colour = pixelAt (image, centre);
        if (j < lit)
            EXPECT_TRUE (carriesAccent (colour)) << "LED " << j << " should be lit, is " << colour.toString();
        else
            EXPECT_TRUE (clearlyUnlit (colour)) << "LED " << j << " should be dark, is " << colour.toString();

        if (j >= lit)
            continue;

        // A lit bar spans its length along the radius, and no further.
        const auto innerEnd = ring.rc - ring.barLength / 2, outerEnd = ring.rc + ring.barLength / 2;
        const auto margin = 0.2f * ring.barLength;
        for (auto [radius, inside] : { std::pair { innerEnd + margin, true }, std::pair { outerEnd - margin, true },
                                       std::pair { innerEnd - 1.0f, false }, std::pair { outerEnd + 1.0f, false } })
        {
            const auto point = ring.onLedAxis (j, radius);
            if (insidePicture (image, point))
                EXPECT_EQ (carriesAccent (pixelAt (image, point)), inside) << "LED " << j << " at radius " << radius;
        }
    }
}

// ledCount is what expectedRing must give for this use's layout and knob area; it is asserted
// before any pixel is read.
struct KnobUse
{
    const char* name;
    LedRingLayout layout;
    int width, height;
    int boxWidth, boxHeight; // 0: the toolkit's default box
    double minimum, maximum, step;
    int ledCount;
};

// The knobs as the editor and the tuner view build and place them.
const KnobUse knobUses[] = {
    { "volume",      { 54.0f, 0.38f },  92,  82, 78, 18, -60.0,   6.0, 0.1,  41 },
    { "speed",       { 112.0f, 0.5f }, 168, 184, 96, 16,  50.0, 125.0, 0.01, 61 },
    { "pitch",       { 112.0f, 0.5f }, 168, 184, 96, 16, -12.0,  12.0, 1.0,  61 },
    { "reference A", { 36.0f, 0.42f },  68,  56,  0,  0, 430.0, 450.0, 0.1,  25 },
};

std::unique_ptr<OrvaneLedRingControl> makeKnob (const KnobUse& use)
{
    auto knob = std::make_unique<OrvaneLedRingControl> (accent, use.layout);
    knob->setRange (use.minimum, use.maximum, use.step);
    // Only a positive boxWidth restyles the box, so reference A keeps the 80 by 20 box set by the
    // constructor. Its knob area is then 68 by 36, giving a 36-unit ring with 25 LEDs.
    if (use.boxWidth > 0)
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, use.boxWidth, use.boxHeight);
    knob->setBounds (0, 0, use.width, use.height);
    return knob;
}

juce::Rectangle<int> knobAreaOf (const juce::Slider& knob)
{
    // The toolkit keeps the value box (at most the height less 15) out of the knob area.
    const auto boxHeight = juce::jmax (0, juce::jmin (knob.getTextBoxHeight(), knob.getHeight() - 15));
    // For the volume knob, 82 high with an 18-high box, the knob area is 92 by 64, so its ring is
    // the 54 units the layout asks for.
    return knob.getLocalBounds().withTrimmedBottom (boxHeight);
}

ExpectedRing expectedRingOf (const KnobUse& use, const juce::Slider& knob)
{
    return expectedRing (knobAreaOf (knob), use.layout);
}
} // namespace

TEST (LedRingDrawing, KnobsOfTheSystemLightLedsInProportionToTheValue)
{
    struct Case { int use; double value; int lit; };
    // lit is the value's fraction of the range times the LED count, rounded to nearest with halves
    // going to even. Volume at -27 is 33/66 of the range, or 20.5 of 41 LEDs, so 20. Pitch at 5 is
    // 17/24 of 61, about 43.2, so 43.
    const Case cases[] = {
        { 0, -60.0, 0 }, { 0, -27.0, 20 }, { 0, -6.0, 34 }, { 0, 6.0, 41 },
        { 1, 50.0, 0 },  { 1, 87.5, 30 },  { 1, 100.0, 41 }, { 1, 125.0, 61 },
        { 2, -12.0, 0 }, { 2, 0.0, 30 },   { 2, 5.0, 43 },   { 2, 12.0, 61 },
        { 3, 430.0, 0 }, { 3, 440.0, 12 }, { 3, 443.5, 17 }, { 3, 450.0, 25 },
    };

    for (const auto& c : cases)
    {
        const auto& use = knobUses[c.use];
        SCOPED_TRACE (juce::String (use.name) + " at " + juce::String (c.value));

        auto knob = makeKnob (use);
        knob->setValue (c.value, juce::dontSendNotification);
        const auto ring = expectedRingOf (use, *knob);
        ASSERT_EQ (ring.count, use.ledCount);

        const auto image = paintKnob (*knob);
        // For these real layouts every centre must lie inside the picture, so expectLitPattern
        // skips no LED.
        for (int j = 0; j < ring.count; ++j)
            ASSERT_TRUE (insidePicture (image, ring.ledCentre (j))) << "LED " << j;

        expectLitPattern (image, ring, c.lit);
    }
}

TEST (LedRingDrawing, DisabledKnobDimsRingLedsAndMarkButNotBezelOrKnob)
{
    for (const auto& use : knobUses)
    {
        SCOPED_TRACE (use.name);
        juce::Component parent;
        auto knob = makeKnob (use);
        parent.addAndMakeVisible (*knob);
        knob->setValue ((use.minimum + use.maximum) / 2, juce::dontSendNotification);

        const auto enabled = paintKnob (*knob);
        parent.setEnabled (false); // a disabled parent disables the knob too
        const auto disabled = paintKnob (*knob);

        const auto ring = expectedRingOf (use, *knob);
        const int lit = ring.count / 2; // a centred value rounds down to even

        for (int j = 0; j < ring.count; ++j)
        {
            const auto centre = ring.ledCentre (j);
            // Every LED centre, lit or not, must lose more than 20 in channel sum once disabled.
            EXPECT_LT (brightness (pixelAt (disabled, centre)), brightness (pixelAt (enabled, centre)) - 20) << "LED " << j;
        }

        // Still readable: lit LEDs stand out from unlit ones when dimmed.
        EXPECT_GT (pixelAt (disabled, ring.ledCentre (lit - 1)).getRed(),
                   pixelAt (disabled, ring.ledCentre (lit)).getRed() + 20);

        const auto knobR = 0.335f * ring.d;
        const juce::Point<float> bezelBelowKnob (ring.cx, ring.cy + ring.rc);   // in the gap at 6 o'clock
        const juce::Point<float> knobFace (ring.cx + 0.5f * knobR, ring.cy);    // beside the arrow mark
        const juce::Point<float> upperStem (ring.cx, ring.cy - 0.26f * knobR); // on the arrow's stem

        // The bezel gap and the knob face must paint identically in both states, while the arrow's
        // stem must darken like the LEDs.
        EXPECT_EQ (pixelAt (disabled, bezelBelowKnob), pixelAt (enabled, bezelBelowKnob));
        EXPECT_EQ (pixelAt (disabled, knobFace), pixelAt (enabled, knobFace));
        EXPECT_LT (brightness (pixelAt (disabled, upperStem)), brightness (pixelAt (enabled, upperStem)) - 20);
    }
}

TEST (LedRingDrawing, RingSizeAndPlacementFollowTheLayout)
{
    struct Case
    {
        const char* what;
        LedRingLayout layout;
        int width, height;
        float expectedDiameter;
        int expectedCount;
    };
    // With no value box, the knob area is the whole bounds. 39.9 and 40, and 69.9 and 70, pin the
    // band edges. A negative diameter falls back to the shorter side less 8 (60 − 8 = 52), and 200
    // is capped at 64. Both 5 and a 10 by 10 area give the smallest ring, 12, which then overflows
    // the area.
    const Case cases[] = {
        { "diameter 39.9",              { 39.9f, 0.5f },  120, 120, 39.9f, 25 },
        { "diameter 40",                { 40.0f, 0.5f },  120, 120, 40.0f, 41 },
        { "diameter 69.9",              { 69.9f, 0.5f },  120, 120, 69.9f, 41 },
        { "diameter 70",                { 70.0f, 0.5f },  120, 120, 70.0f, 61 },
        { "no diameter: area less 8",   { 0.0f, 0.5f },   130, 90,  82.0f, 61 },
        { "negative diameter",          { -3.0f, 0.5f },  60, 100,  52.0f, 41 },
        { "too wide for the area",      { 200.0f, 0.5f }, 100, 64,  64.0f, 41 },
        { "below the smallest",         { 5.0f, 0.5f },   100, 80,  12.0f, 25 },
        { "area smaller than 12",       { 0.0f, 0.5f },   10, 10,   12.0f, 25 },
        { "centre below the area",      { 60.0f, 1.5f },  100, 100, 60.0f, 41 },
        { "centre above the area",      { 60.0f, -0.5f }, 100, 100, 60.0f, 41 },
        { "centre low in the area",     { 60.0f, 0.8f },  100, 140, 60.0f, 41 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OrvaneLedRingControl knob (accent, c.layout);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5, juce::dontSendNotification);
        knob.setBounds (0, 0, c.width, c.height);

        // getLocalBounds equals the knob area here only because NoTextBox was set above.
        const auto ring = expectedRing (knob.getLocalBounds(), c.layout);
        ASSERT_FLOAT_EQ (ring.d, c.expectedDiameter);
        ASSERT_EQ (ring.count, c.expectedCount);

        // Half of 25, 41 or 61 rounds to the even neighbour: 12, 20, 30.
        const int halfLit = ring.count / 2;
        const auto image = paintKnob (knob);
        expectLitPattern (image, ring, halfLit);

        // A clamped centre or a 12-unit ring in a 10-unit area puts some LED centres outside the
        // picture. The exact lit and unlit counts are checked only when every centre is inside.
        bool wholeRingInside = true;
        for (int j = 0; j < ring.count; ++j)
            wholeRingInside = wholeRingInside && insidePicture (image, ring.ledCentre (j));

        if (wholeRingInside)
        {
            int unlit = 0;
            EXPECT_EQ (litCountOf (image, ring, unlit), halfLit);
            EXPECT_EQ (unlit, ring.count - halfLit);
        }
    }
}

TEST (LedRingDrawing, ValueBoxHasNoBackgroundOrOutline)
{
    auto knob = makeKnob (knobUses[0]);
    knob->setValue (-6.0, juce::dontSendNotification);
    const auto image = paintKnob (*knob);

    // The box sits centred below the knob area; its border shows the black backdrop.
    const auto box = juce::Rectangle<int> ((92 - 78) / 2, 82 - 18, 78, 18).toFloat();
    // At paintScale 4, stepping a quarter unit from 0.1 inside each edge visits every image pixel
    // along the border. Each of those pixels must be exactly opaque black.
    for (float x = box.getX() + 0.1f; x < box.getRight(); x += 0.25f)
    {
        EXPECT_EQ (pixelAt (image, { x, box.getY() + 0.1f }).getARGB(), juce::Colours::black.getARGB()) << x;
        EXPECT_EQ (pixelAt (image, { x, box.getBottom() - 0.1f }).getARGB(), juce::Colours::black.getARGB()) << x;
    }
    for (float y = box.getY() + 0.1f; y < box.getBottom(); y += 0.25f)
    {
        EXPECT_EQ (pixelAt (image, { box.getX() + 0.1f, y }).getARGB(), juce::Colours::black.getARGB()) << y;
        EXPECT_EQ (pixelAt (image, { box.getRight() - 0.1f, y }).getARGB(), juce::Colours::black.getARGB()) << y;
    }

    // The value is still shown: some pixels inside the box carry the text colour.
    bool textSeen = false;
    // Any pixel with red above 200 counts as text, which the black backdrop cannot produce.
    for (float y = box.getY(); y < box.getBottom() && ! textSeen; y += 0.25f)
        for (float x = box.getX(); x < box.getRight() && ! textSeen; x += 0.25f)
            textSeen = pixelAt (image, { x, y }).getRed() > 200;
    EXPECT_TRUE (textSeen);
}
