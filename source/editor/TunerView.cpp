/*
 * Shows the tuner: a header with the note, title, reference-A control and close button, above a
 * painted gauge panel with the segment strip and a pointer. setReading only stores the reading and
 * the input level; a 33 ms timer copies them into the labels and repaints, so the display catches
 * up within one tick. resized applies viewLayout and keeps the gauge rectangle that paint draws
 * into, using TunerGauge for the strip. Reference changes go out through onReferenceChanged only
 * when the user moves the slider, and setReferenceHz brings outside changes in without sending
 * them back.
 */
#include "TunerView.h"
#include "TunerGauge.h"
#include "TunerTrayGeometry.h"

#include <cmath>

AmbrelTunerView::AmbrelTunerView()
{
    setOpaque (false);

    closeButton.setComponentID ("tuner-close");
    closeButton.setName ("Close tuner");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setMouseClickGrabsKeyboardFocus (false);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    closeButton.setColour (juce::TextButton::textColourOffId, accent);
    // Closing is left to the owner; with no onCloseRequested set, a click does nothing.
    closeButton.onClick = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };

    configureLabel (titleLabel, 18.0f, accent, juce::Justification::centred);
    titleLabel.setText ("AMBREL SERIES TUNER", juce::dontSendNotification);
    titleLabel.setComponentID ("tuner-title");

    configureLabel (chromaticLabel, 9.5f, accent.withAlpha ((juce::uint8) 0xb2), juce::Justification::centred);
    chromaticLabel.setText ("CHROMATIC", juce::dontSendNotification);

    configureLabel (noteLabel, 34.0f, textColour, juce::Justification::centred);
    noteLabel.setText ("--", juce::dontSendNotification);
    noteLabel.setComponentID ("tuner-note");

    configureLabel (frequencyLabel, 13.0f, textColour.withAlpha ((juce::uint8) 0xb8), juce::Justification::centredLeft);
    frequencyLabel.setComponentID ("frequency-label");

    configureLabel (centsLabel, 14.0f, textColour.withAlpha ((juce::uint8) 0xcc), juce::Justification::centredRight);
    centsLabel.setComponentID ("cents-label");

    configureLabel (statusLabel, 13.0f, accent.withAlpha ((juce::uint8) 0xd1), juce::Justification::centred);
    statusLabel.setText ("LISTENING", juce::dontSendNotification);
    statusLabel.setComponentID ("status-label");

    configureLabel (referenceLabel, 9.5f, textColour.withAlpha ((juce::uint8) 0xb2), juce::Justification::centredRight);
    referenceLabel.setText ("REFERENCE A", juce::dontSendNotification);
    referenceLabel.setComponentID ("reference-label");

    referenceSlider.setComponentID ("reference-a-slider");
    referenceSlider.setName ("Reference A frequency");
    referenceSlider.setRange (430.0, 450.0, 0.1);
    referenceSlider.setValue (440.0, juce::dontSendNotification);
    referenceSlider.setDoubleClickReturnValue (true, 440.0);
    referenceSlider.setTextValueSuffix (" Hz");
    referenceSlider.setNumDecimalPlacesToDisplay (1);
    referenceSlider.setWantsKeyboardFocus (false);
    referenceSlider.setColour (juce::Slider::textBoxTextColourId, textColour.withAlpha ((juce::uint8) 0xd9));
    referenceSlider.onValueChange = [this]
    {
        // updatingReference is set only while setReferenceHz applies an outside value, so only the
        // user's changes reach the owner.
        if (! updatingReference && onReferenceChanged)
            onReferenceChanged ((float) referenceSlider.getValue());
    };

    for (auto* c : std::initializer_list<juce::Component*> { &closeButton, &titleLabel, &chromaticLabel, &noteLabel,
                                                             &frequencyLabel, &centsLabel, &statusLabel,
                                                             &referenceLabel, &referenceSlider })
        addAndMakeVisible (c);

    // About 30 ticks a second; the timer drives both the labels and the repaint, so the view only
    // changes while it runs.
    startTimer (33);
}

AmbrelTunerView::~AmbrelTunerView()
{
    // Stops the ticks in the destructor body, before the labels and slider are destroyed.
    stopTimer();
}

void AmbrelTunerView::configureLabel (juce::Label& label, float size, juce::Colour colour, juce::Justification justification)
{
    label.setFont (juce::Font (size, juce::Font::plain));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}

void AmbrelTunerView::setReading (const AmbrelPitchAnalyser::TuningReading& newReading, float inputLevel)
{
    // No repaint here: the next timer tick shows the new reading.
    reading = newReading;
    level = inputLevel;
}

void AmbrelTunerView::setReferenceHz (float hz)
{
    // The user's hand on the knob, or typing into its value box, wins.
    if (referenceSlider.isMouseButtonDown())
        return;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (referenceSlider.isParentOf (focused))
            return;

    const auto target = juce::jlimit (430.0f, 450.0f, hz);

    // Differences below half a slider step of 0.1 are ignored, so a target of 440.03 leaves a
    // slider at 440.0 unchanged.
    if (std::abs ((float) referenceSlider.getValue() - target) < 0.05f)
        return;

    // The guard keeps onValueChange from passing this programmatic set on as the user's change.
    const juce::ScopedValueSetter<bool> guard (updatingReference, true);
    referenceSlider.setValue (target, juce::dontSendNotification);
}

void AmbrelTunerView::paint (juce::Graphics& g)
{
    const auto panel = gaugeBounds;
    // An empty gauge rectangle, which viewLayout gives for a view too short for it, paints
    // nothing, not even the panel.
    if (panel.getWidth() <= 0.0f || panel.getHeight() <= 0.0f)
        return;

    g.setGradientFill ([&]
    {
        juce::ColourGradient fill (juce::Colour (0xff322b24), panel.getTopLeft(),
                                   juce::Colour (0xff090807), panel.getBottomRight(), false);
        fill.addColour (0.5, juce::Colour (0xff17130f));
        return fill;
    }());
    g.fillRoundedRectangle (panel, 7.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0xc7));
    g.drawRoundedRectangle (panel, 7.0f, 1.25f);

    const auto inner = panel.reduced (7.0f); // never below zero size
    g.setGradientFill ([&]
    {
        juce::ColourGradient fill (juce::Colour (0xff07100a), 0.0f, inner.getY(),
                                   juce::Colour (0xff020403), 0.0f, inner.getBottom(), false);
        fill.addColour (0.42, juce::Colour (0xff07130b));
        return fill;
    }());
    g.fillRoundedRectangle (inner, 4.0f);

    const float glintLeft = inner.getX() + 4.0f, glintRight = inner.getRight() - 4.0f;
    if (glintRight > glintLeft)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x09));
        // A one-pixel highlight two pixels below the inner top, with its y truncated to a whole
        // pixel row.
        g.fillRect (juce::Rectangle<float> (glintLeft, (float) (int) (inner.getY() + 2.0f), glintRight - glintLeft, 1.0f));
    }

    const auto strip = TunerGauge::stripFor (inner);
    // A panel too small for the strip keeps only its backgrounds: no segments, scale, side labels
    // or pointer.
    if (! strip.drawable)
        return;

    for (int i = 0; i < TunerGauge::segmentCount; ++i)
    {
        // Each segment's colour comes from its position, not from the reading, so the bands are
        // fixed from the centre outwards; the reading only decides which segments are lit.
        const auto colour = TunerGauge::bandColour ((float) TunerGauge::segmentDeviation (i));
        const float x = strip.segmentX (i);
        const float w = strip.segmentWidth;
        const float h = strip.segmentHeight (i);
        const float y = strip.centreY - h / 2.0f;
        const bool lit = TunerGauge::isSegmentLit (i, reading);

        if (lit)
        {
            // A lit segment gets two halos beneath it: a wide faint one reaching 7 by 5 pixels
            // out, and a stronger one reaching 3 by 2 pixels out.
            g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
            g.fillRoundedRectangle (x - 7.0f, y - 5.0f, juce::jmax (w + 14.0f, 0.0f), juce::jmax (h + 10.0f, 0.0f), 4.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle (x - 3.0f, y - 2.0f, juce::jmax (w + 6.0f, 0.0f), juce::jmax (h + 4.0f, 0.0f), 3.0f);
        }

        // Unlit segments keep their band colour at low alpha, so the whole scale stays visible
        // dimly.
        g.setColour (colour.withAlpha (lit ? (juce::uint8) 0xff : (juce::uint8) 0x3d));
        g.fillRoundedRectangle (x, y, w, h, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (lit ? (juce::uint8) 0x4c : (juce::uint8) 0x0e));
        g.drawRoundedRectangle (x + 0.6f, y + 0.6f, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.2f, 0.0f), 1.5f, 0.8f);
    }

    g.setFont (juce::Font (9.5f, juce::Font::plain));
    g.setColour (textColour.withAlpha ((juce::uint8) 0x75));
    const std::pair<const char*, float> scale[] = { { "-50", 0.0f }, { "-25", 0.25f }, { "0", 0.5f },
                                                    { "+25", 0.75f }, { "+50", 1.0f } };
    // Each label is 40 pixels wide and centred on the strip's left edge, its quarter points or its
    // right edge, starting 2 pixels above the strip's bottom.
    for (const auto& [text, fraction] : scale)
        g.drawText (text, juce::roundToInt (strip.x0 + strip.width * fraction) - 20,
                    juce::roundToInt (strip.top + strip.height) - 2, 40, 13, juce::Justification::centred, true);

    g.setFont (juce::Font (8.5f, juce::Font::plain));
    g.setColour (textColour.withAlpha ((juce::uint8) 0x57));
    g.drawText ("FLAT", juce::roundToInt (inner.getX()) + 8, juce::roundToInt (inner.getY()) + 4, 70, 15,
                juce::Justification::centredLeft, true);
    g.drawText ("SHARP", juce::roundToInt (inner.getRight()) - 78, juce::roundToInt (inner.getY()) + 4, 70, 15,
                juce::Justification::centredRight, true);

    // An invalid reading shows no pointer, and isSegmentLit has already left every segment unlit.
    if (! reading.valid)
        return;

    const int pointer = TunerGauge::pointerSegment (reading);
    const float px = strip.segmentX (pointer) + strip.segmentWidth / 2.0f;
    juce::Path arrow;
    // A downward triangle, 12 pixels wide and 8 tall, centred on the pointer segment at the top of
    // the strip.
    arrow.addTriangle (px - 6.0f, strip.top + 2.0f, px + 6.0f, strip.top + 2.0f, px, strip.top + 10.0f);
    // A reading beyond 50 cents either way is clamped, so the pointer takes the same band colour
    // as the end segment it sits on.
    g.setColour (TunerGauge::bandColour (juce::jlimit (-50.0f, 50.0f, reading.cents)));
    g.fillPath (arrow);
}

void AmbrelTunerView::resized()
{
    const auto layout = TunerTrayGeometry::viewLayout (getWidth(), getHeight());
    closeButton.setBounds (layout.closeButton);
    referenceSlider.setBounds (layout.referenceSlider);
    referenceLabel.setBounds (layout.referenceLabel);
    noteLabel.setBounds (layout.noteLabel);
    titleLabel.setBounds (layout.titleLabel);
    chromaticLabel.setBounds (layout.chromaticLabel);
    // paint reads gaugeBounds, so a resize only shows in the gauge once this is stored.
    gaugeBounds = layout.gauge;
    frequencyLabel.setBounds (layout.frequencyLabel);
    statusLabel.setBounds (layout.statusLabel);
    centsLabel.setBounds (layout.centsLabel);
}

void AmbrelTunerView::timerCallback()
{
    // Without a valid reading the note shows "--" and the frequency and cents labels are emptied;
    // the status text below still follows the input level.
    if (! reading.valid)
    {
        noteLabel.setText ("--", juce::dontSendNotification);
        frequencyLabel.setText ({}, juce::dontSendNotification);
        centsLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        noteLabel.setText (reading.noteName, juce::dontSendNotification);
        frequencyLabel.setText (juce::String (reading.frequencyHz, 2) + " Hz", juce::dontSendNotification);
        centsLabel.setText (TunerGauge::centsText (reading.cents), juce::dontSendNotification);
    }

    statusLabel.setText (TunerGauge::statusText (reading, level), juce::dontSendNotification);
    // The status colour follows the band of the deviation, or is the accent at reduced alpha while
    // no pitch is found.
    statusLabel.setColour (juce::Label::textColourId, TunerGauge::statusColour (reading, accent));

    // Repaints on every tick, changed or not, so the gauge always shows the latest stored reading.
    repaint();
}
