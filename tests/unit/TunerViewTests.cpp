/*
 * Tests the tuner's gauge maths, its layout geometry and the tuner view built from them. The gauge
 * and layout tests call static functions and compare their results with tables of worked values.
 * The view tests build an AmbrelTunerView and feed it readings with setReading. Before reading its
 * labels they pump the message loop, because the view updates its texts on its own timer. The
 * paint tests render the view into an Image and sample pixels at segment centres, using the strip
 * geometry that stripFor computes for the standard panel.
 */
#include "editor/TunerGauge.h"
#include "editor/TunerTrayGeometry.h"
#include "editor/TunerView.h"

#include <gtest/gtest.h>

namespace
{
// Builds a valid reading with the pitch fixed at A4, 440 Hz and MIDI note 69, so cents is the only
// field that differs between cases.
AmbrelPitchAnalyser::TuningReading readingWithCents (float cents)
{
    AmbrelPitchAnalyser::TuningReading r;
    r.valid = true;
    r.cents = cents;
    r.frequencyHz = 440.0f;
    r.noteName = "A4";
    r.midiNote = 69;
    return r;
}

// Checks every index from 0 to segmentCount - 1 in ascending order, so the expected vectors must
// also be listed in ascending order.
std::vector<int> litSegments (const AmbrelPitchAnalyser::TuningReading& reading)
{
    std::vector<int> lit;
    for (int i = 0; i < TunerGauge::segmentCount; ++i)
        if (TunerGauge::isSegmentLit (i, reading))
            lit.push_back (i);
    return lit;
}

// Searches only the direct children of parent and returns the first one that matches, or nullptr
// if none does.
template <typename Predicate>
juce::Component* findChild (juce::Component& parent, Predicate&& predicate)
{
    for (auto* child : parent.getChildren())
        if (predicate (*child))
            return child;
    return nullptr;
}

// The caller must pass an ID that belongs to a Label among the view's direct children.
juce::Label& labelWithId (AmbrelTunerView& view, const juce::String& id)
{
    auto* c = findChild (view, [&] (juce::Component& child) { return child.getComponentID() == id; });
    return *dynamic_cast<juce::Label*> (c);
}

// Expects a direct child with the ID "reference-a-slider" that is a juce::Slider.
juce::Slider& referenceKnob (AmbrelTunerView& view)
{
    return *dynamic_cast<juce::Slider*> (
        findChild (view, [] (juce::Component& c) { return c.getComponentID() == "reference-a-slider"; }));
}

// The view's own 33 ms timer turns the reading into texts.
// The view takes a reading on its own timer: pump the message loop until its
// status shows the reading's state, so a busy machine that delays the timer
// does not fail the test (a reading that never shows still fails it).
void letTheViewShowStatus (AmbrelTunerView& view, const juce::String& status)
{
    // Waits at most 5 s. The loop runs at least one 20 ms dispatch before it checks the label, so
    // timer callbacks already queued get to run even when the status already matches.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 5000;
    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    while (labelWithId (view, "status-label").getText() != status && juce::Time::getMillisecondCounter() < giveUpAt);
}
} // namespace

// Each pair sits on or just beyond a band edge, such as 4 against 4.01 and 42 against 42.1.
// Entries like -4, -32 and -60 share their band with the positive value of the same size, so the
// band depends on the size of the deviation and not its sign.
TEST (TunerGauge, BandColoursByDeviation)
{
    const std::pair<float, juce::uint32> table[] = {
        { 0.0f, 0xff54df6a },   { 4.0f, 0xff54df6a },  { -4.0f, 0xff54df6a }, { 4.01f, 0xffb5dc3c },
        { 18.0f, 0xffb5dc3c },  { 18.5f, 0xffefb43a }, { -32.0f, 0xffefb43a }, { 32.5f, 0xffef792f },
        { 42.0f, 0xffef792f },  { 42.1f, 0xffe54236 }, { -60.0f, 0xffe54236 },
    };

    for (const auto& [cents, argb] : table)
        EXPECT_EQ (TunerGauge::bandColour (cents).getARGB(), argb) << cents;
}

// Segments 0 to 50 have their centre at 25, and each one stands for 2 cents from it. For example,
// segment 12 gives 2 × (25 - 12) = 26.
TEST (TunerGauge, SegmentsStandForTwoCentsEachFromTheCentre)
{
    EXPECT_EQ (TunerGauge::segmentDeviation (0), 50);
    EXPECT_EQ (TunerGauge::segmentDeviation (12), 26);
    EXPECT_EQ (TunerGauge::segmentDeviation (24), 2);
    EXPECT_EQ (TunerGauge::segmentDeviation (25), 0);
    EXPECT_EQ (TunerGauge::segmentDeviation (26), 2);
    EXPECT_EQ (TunerGauge::segmentDeviation (50), 50);
}

// The pointer is 25 + cents / 2, rounded and clamped to the range 0 to 50. For example, 3.5 cents
// gives 26.75, which rounds to 27. Readings within ±3 cents light all three middle segments,
// whatever the pointer.
TEST (TunerGauge, PointerAndLitSegmentsForReadings)
{
    struct Case
    {
        float cents;
        int pointer;
        std::vector<int> lit;
    };

    const Case cases[] = {
        { 0.0f, 25, { 24, 25, 26 } },
        { -3.0f, 24, { 24, 25, 26 } },  // in tune: the three tall middle segments
        { 3.0f, 26, { 24, 25, 26 } },
        { 3.5f, 27, { 27 } },           // just outside: only the pointer
        { 25.0f, 38, { 38 } },          // 37.5 rounds to the even neighbour
        { -25.0f, 12, { 12 } },         // 12.5 likewise
        { -60.0f, 0, { 0 } },           // off the strip: pinned to its end
        { 80.0f, 50, { 50 } },
        { 0.04f, 25, { 24, 25, 26 } },
    };

    for (const auto& c : cases)
    {
        const auto reading = readingWithCents (c.cents);
        EXPECT_EQ (TunerGauge::pointerSegment (reading), c.pointer) << c.cents;
        EXPECT_EQ (litSegments (reading), c.lit) << c.cents;
    }
}

// With valid not set, a zero-cents reading lights nothing and is not in tune, so validity rather
// than cents decides whether anything lights.
TEST (TunerGauge, NoSegmentLightsWithoutAReading)
{
    AmbrelPitchAnalyser::TuningReading none;
    none.cents = 0.0f;
    EXPECT_TRUE (litSegments (none).empty());
    EXPECT_FALSE (TunerGauge::isInTune (none));
}

// Values that round to 0.0 print with no sign, so -0.04 gives "0.0", while 0.05 rounds up to
// "+0.1".
TEST (TunerGauge, CentsAndStatusTexts)
{
    const std::pair<float, const char*> cents[] = {
        { 3.2f, "+3.2 cents" }, { -12.0f, "-12.0 cents" }, { 0.0f, "0.0 cents" },
        { 0.04f, "0.0 cents" }, { -0.04f, "0.0 cents" },   { 0.05f, "+0.1 cents" },
    };
    for (const auto& [value, text] : cents)
        EXPECT_EQ (TunerGauge::centsText (value), text) << value;

    AmbrelPitchAnalyser::TuningReading none;
    // With no valid reading, the level argument picks the text: 0.001 gives "LISTENING" and 0.01
    // gives "FINDING PITCH".
    EXPECT_EQ (TunerGauge::statusText (none, 0.001f), "LISTENING");
    EXPECT_EQ (TunerGauge::statusText (none, 0.01f), "FINDING PITCH");

    const std::pair<float, const char*> status[] = {
        { -3.0f, "IN TUNE" }, { 3.0f, "IN TUNE" }, { 0.04f, "IN TUNE" }, { 3.5f, "SHARP" }, { -3.1f, "FLAT" },
        { -60.0f, "FLAT" },
    };
    for (const auto& [value, text] : status)
        EXPECT_EQ (TunerGauge::statusText (readingWithCents (value), 0.1f), text) << value;

    const juce::Colour accent (0xffb87333);
    // A reading that is not valid shows the accent colour at alpha 0xd1. A valid reading takes its
    // deviation band, so 3.5 cents gets the same colour as 0 cents in the band table.
    EXPECT_EQ (TunerGauge::statusColour (none, accent), accent.withAlpha ((juce::uint8) 0xd1));
    EXPECT_EQ (TunerGauge::statusColour (readingWithCents (3.5f), accent).getARGB(), 0xff54df6au);
    EXPECT_EQ (TunerGauge::statusColour (readingWithCents (-60.0f), accent).getARGB(), 0xffe54236u);
}

// Worked layout: the strip is inset 12 from the inner panel, so x0 = 31 and width = 806 - 24 =
// 782. Its 51 segments are 12.39 wide with 3-pixel gaps, since 51 × 12.39 + 50 × 3 ≈ 782, and the
// last one ends at 813. The top is 69 + 18 = 87, and centreY is 87 + 118 / 2 = 146.
TEST (TunerGauge, StripFillsTheStandardPanelExactly)
{
    // The standard gauge is 820 x 176 at (12, 62); its inner panel is 7 in.
    const auto strip = TunerGauge::stripFor ({ 19.0f, 69.0f, 806.0f, 162.0f });
    ASSERT_TRUE (strip.drawable);
    EXPECT_FLOAT_EQ (strip.width, 782.0f);
    EXPECT_FLOAT_EQ (strip.height, 118.0f);
    EXPECT_NEAR (strip.segmentWidth, 12.39f, 0.01f);
    EXPECT_FLOAT_EQ (strip.x0, 31.0f);
    EXPECT_FLOAT_EQ (strip.top, 87.0f);
    EXPECT_FLOAT_EQ (strip.centreY, 146.0f);
    EXPECT_FLOAT_EQ (strip.segmentHeight (25), 112.0f);
    EXPECT_FLOAT_EQ (strip.segmentHeight (23), 98.0f);
    EXPECT_NEAR (strip.segmentX (50) + strip.segmentWidth, 813.0f, 1e-3f);

    EXPECT_FALSE (TunerGauge::stripFor ({ 0.0f, 0.0f, 63.0f, 200.0f }).drawable);
    EXPECT_FALSE (TunerGauge::stripFor ({ 0.0f, 0.0f, 800.0f, 67.0f }).drawable);
    // Drawability needs a width of at least 64 and a height of at least 68. Each of these bounds
    // is checked one pixel below and at its value.
    EXPECT_TRUE (TunerGauge::stripFor ({ 0.0f, 0.0f, 64.0f, 68.0f }).drawable);
}

TEST (TunerViewLayout, StandardSizePlacesEveryChild)
{
    // At 844 × 244 the gauge takes 12 pixels at each side and 6 at the bottom. The three readout
    // labels sit inside it on one 18-pixel row at y 216.
    const auto l = TunerTrayGeometry::viewLayout (844, 244);
    EXPECT_EQ (l.closeButton, juce::Rectangle<int> (772, 18, 64, 28));
    EXPECT_EQ (l.referenceSlider, juce::Rectangle<int> (702, 4, 68, 56));
    EXPECT_EQ (l.referenceLabel, juce::Rectangle<int> (612, 20, 88, 24));
    EXPECT_EQ (l.noteLabel, juce::Rectangle<int> (8, 6, 96, 52));
    EXPECT_EQ (l.titleLabel, juce::Rectangle<int> (110, 6, 496, 28));
    EXPECT_EQ (l.chromaticLabel, juce::Rectangle<int> (110, 34, 496, 16));
    EXPECT_EQ (l.gauge, juce::Rectangle<float> (12.0f, 62.0f, 820.0f, 176.0f));
    EXPECT_EQ (l.frequencyLabel, juce::Rectangle<int> (24, 216, 273, 18));
    EXPECT_EQ (l.statusLabel, juce::Rectangle<int> (285, 216, 273, 18));
    EXPECT_EQ (l.centsLabel, juce::Rectangle<int> (558, 216, 261, 18));
}

TEST (TunerViewLayout, ShortViewKeepsOnlyTheHeader)
{
    // 51 pixels below the header: no gauge and no readouts; 52: the gauge returns.
    const auto shortView = TunerTrayGeometry::viewLayout (844, 8 + 56 + 51);
    EXPECT_TRUE (shortView.gauge.isEmpty());
    EXPECT_TRUE (shortView.frequencyLabel.isEmpty());
    EXPECT_TRUE (shortView.statusLabel.isEmpty());
    EXPECT_TRUE (shortView.centsLabel.isEmpty());
    EXPECT_EQ (shortView.noteLabel, juce::Rectangle<int> (8, 6, 96, 52));

    const auto justEnough = TunerTrayGeometry::viewLayout (844, 8 + 56 + 52);
    EXPECT_EQ (justEnough.gauge, juce::Rectangle<float> (12.0f, 62.0f, 820.0f, 48.0f));
    EXPECT_FALSE (justEnough.statusLabel.isEmpty());

    // Degenerate sizes do not produce negative rectangles.
    for (const auto& l : { TunerTrayGeometry::viewLayout (0, 0), TunerTrayGeometry::viewLayout (10, 300) })
        for (const auto& r : { l.closeButton, l.referenceSlider, l.referenceLabel, l.noteLabel, l.titleLabel })
        {
            // Only the header rectangles are checked here, because the gauge and readouts are
            // already empty at these sizes.
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
        }
}

TEST (TunerViewLabels, ShowTheLatestReading)
{
    AmbrelTunerView view;
    view.setSize (844, 244);

    AmbrelPitchAnalyser::TuningReading none;
    view.setReading (none, 0.001f);
    letTheViewShowStatus (view, "LISTENING");
    EXPECT_EQ (labelWithId (view, "tuner-note").getText(), "--");
    EXPECT_EQ (labelWithId (view, "frequency-label").getText(), "");
    EXPECT_EQ (labelWithId (view, "cents-label").getText(), "");
    EXPECT_EQ (labelWithId (view, "status-label").getText(), "LISTENING");
    EXPECT_EQ (labelWithId (view, "status-label").findColour (juce::Label::textColourId),
               juce::Colour (0xffb87333).withAlpha ((juce::uint8) 0xd1));

    view.setReading (none, 0.01f);
    letTheViewShowStatus (view, "FINDING PITCH");
    EXPECT_EQ (labelWithId (view, "status-label").getText(), "FINDING PITCH");

    // 441 Hz against a 440 Hz reference is 1200 × log2(441 / 440) ≈ 3.93 cents. It prints as
    // "+3.9", is beyond ±3 so it reads "SHARP", and is within 4 so it takes the centre band
    // colour.
    const auto sharp = AmbrelPitchAnalyser::calculateTuning (441.0f, 440.0f, 0.9f);
    view.setReading (sharp, 0.2f);
    letTheViewShowStatus (view, "SHARP");
    EXPECT_EQ (labelWithId (view, "tuner-note").getText(), "A4");
    EXPECT_EQ (labelWithId (view, "frequency-label").getText(), "441.00 Hz");
    EXPECT_EQ (labelWithId (view, "cents-label").getText(), "+3.9 cents");
    EXPECT_EQ (labelWithId (view, "status-label").getText(), "SHARP");
    EXPECT_EQ (labelWithId (view, "status-label").findColour (juce::Label::textColourId).getARGB(), 0xff54df6au);

    // Back to no reading: the stale note goes.
    view.setReading (none, 0.0f);
    // Once the reading is gone, the note label must fall back to "--" and not keep showing "A4".
    letTheViewShowStatus (view, "LISTENING");
    EXPECT_EQ (labelWithId (view, "tuner-note").getText(), "--");
    EXPECT_EQ (labelWithId (view, "status-label").getText(), "LISTENING");
}

// setReferenceHz clamps the value, for example 460 to 450, and leaves the knob alone for changes
// under 0.05 Hz. It never fires onReferenceChanged; only the slider's own change notification
// does.
TEST (TunerViewReference, OnlyTheUsersTurnReportsAChange)
{
    AmbrelTunerView view;
    view.setSize (844, 244);
    std::vector<float> reported;
    view.onReferenceChanged = [&] (float hz) { reported.push_back (hz); };
    auto& knob = referenceKnob (view);

    view.setReferenceHz (445.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 445.0);
    view.setReferenceHz (460.0f); // clamped again here
    EXPECT_DOUBLE_EQ (knob.getValue(), 450.0);
    EXPECT_TRUE (reported.empty());

    view.setReferenceHz (440.0f);
    view.setReferenceHz (440.02f); // closer than 0.05: the knob stays
    EXPECT_DOUBLE_EQ (knob.getValue(), 440.0);
    view.setReferenceHz (440.1f);
    EXPECT_NEAR (knob.getValue(), 440.1, 1e-6);

    // A synchronous notification makes the callback run before the size check below.
    knob.setValue (443.5, juce::sendNotificationSync); // as a turn of the knob would
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_FLOAT_EQ (reported[0], 443.5f);
}

TEST (TunerViewClose, CloseButtonAsksTheEditor)
{
    AmbrelTunerView view;
    int requests = 0;
    view.onCloseRequested = [&] { ++requests; };
    auto* close = dynamic_cast<juce::Button*> (
        findChild (view, [] (juce::Component& c) { return c.getComponentID() == "tuner-close"; }));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "Close");
    EXPECT_FALSE (close->getWantsKeyboardFocus());
    // onClick is called directly, so the view needs no size and no message loop for the close
    // request to reach the callback.
    close->onClick();
    EXPECT_EQ (requests, 1);
}

TEST (TunerViewPaint, LightsThePointerSegmentInItsBand)
{
    AmbrelTunerView view;
    view.setSize (844, 244);
    // The test paints straight after setReading, without pumping the message loop. At 25 cents the
    // pointer is segment 38.
    view.setReading (readingWithCents (25.0f), 0.1f);

    juce::Image image (juce::Image::ARGB, 844, 244, true);
    {
        juce::Graphics g (image);
        view.paint (g);
    }

    // The standard strip: segments 12.39 wide every 15.39 pixels from x 31, centred at y 146.
    const auto strip = TunerGauge::stripFor ({ 19.0f, 69.0f, 806.0f, 162.0f });
    const auto centreOf = [&] (int segment)
    {
        // Samples the middle of a segment on the strip's centre row, at y 146, where every
        // segment's height covers the pixel.
        return image.getPixelAt (juce::roundToInt (strip.segmentX (segment) + strip.segmentWidth / 2.0f), 146);
    };

    const auto lit = centreOf (38);
    // Segment 12 stands for -25 cents and so shares the pointer's band. Its being dimmer shows
    // that lighting, not band colour alone, makes the difference.
    const auto dim = centreOf (12); // the same band, not lit
    const juce::Colour band (0xffefb43a);
    EXPECT_NEAR (lit.getRed(), band.getRed(), 3);
    EXPECT_NEAR (lit.getGreen(), band.getGreen(), 3);
    EXPECT_NEAR (lit.getBlue(), band.getBlue(), 3);
    EXPECT_LT (dim.getBrightness(), lit.getBrightness() * 0.5f);

    // Without a reading nothing is lit.
    view.setReading ({}, 0.0f);
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        view.paint (g);
    }
    EXPECT_LT (centreOf (38).getBrightness(), lit.getBrightness() * 0.5f);
    EXPECT_LT (centreOf (25).getBrightness(), lit.getBrightness() * 0.5f);
}

TEST (TunerViewPaint, SmallViewsPaintOnlyWhatFits)
{
    AmbrelTunerView view;
    // One view is reused for every size. At 844 × 100 the gauge height would be 32, below the 48
    // the layout needs, so only the header is laid out.
    for (const auto& size : { juce::Point<int> (844, 100), juce::Point<int> (60, 244), juce::Point<int> (0, 0) })
    {
        view.setSize (size.x, size.y);
        view.setReading (readingWithCents (-60.0f), 0.1f);
        juce::Image image (juce::Image::ARGB, 900, 300, true);
        juce::Graphics g (image);
        view.paint (g);

        // Header-only views paint no gauge panel at all.
        if (size.y == 100 || size.x == 0)
            EXPECT_EQ (image.getPixelAt (30, 80).getAlpha(), 0) << size.toString();
    }
}
