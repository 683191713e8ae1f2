#include "TunerView.h"

AmbrelTunerView::AmbrelTunerView()
{
    setOpaque (false);

    closeButton.setComponentID ("tuner-close");
    closeButton.setName ("Close tuner");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setMouseClickGrabsKeyboardFocus (false);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    closeButton.setColour (juce::TextButton::textColourOffId, accent);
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
        if (! updatingReference && onReferenceChanged)
            onReferenceChanged ((float) referenceSlider.getValue());
    };

    for (auto* c : std::initializer_list<juce::Component*> { &closeButton, &titleLabel, &chromaticLabel, &noteLabel,
                                                             &frequencyLabel, &centsLabel, &statusLabel,
                                                             &referenceLabel, &referenceSlider })
        addAndMakeVisible (c);

    startTimer (33);
}

AmbrelTunerView::~AmbrelTunerView()
{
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
    reading = newReading;
    level = inputLevel;
}

void AmbrelTunerView::setReferenceHz (float hz)
{
    if (referenceSlider.isMouseButtonDown())
        return;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (referenceSlider.isParentOf (focused))
            return;

    const auto target = juce::jlimit (430.0f, 450.0f, hz);

    if (std::abs ((float) referenceSlider.getValue() - target) < 0.05f)
        return;

    const juce::ScopedValueSetter<bool> guard (updatingReference, true);
    referenceSlider.setValue (target, juce::dontSendNotification);
}

void AmbrelTunerView::paint (juce::Graphics&) {}

void AmbrelTunerView::resized()
{
    // Header row only; the gauge comes with the full view.
    auto area = getLocalBounds().reduced (8, 4);
    auto header = area.removeFromTop (juce::jmin (area.getHeight(), 56));
    closeButton.setBounds (header.removeFromRight (64).reduced (0, 14));
    referenceSlider.setBounds (header.removeFromRight (72).reduced (2, 0));
    referenceLabel.setBounds (header.removeFromRight (88).reduced (0, 16));
    noteLabel.setBounds (header.removeFromLeft (96).reduced (0, 2));
    header = header.reduced (6, 2);
    titleLabel.setBounds (header.removeFromTop (28));
    chromaticLabel.setBounds (header.removeFromTop (16));
}

void AmbrelTunerView::timerCallback()
{
    if (! reading.valid)
    {
        noteLabel.setText ("--", juce::dontSendNotification);
        frequencyLabel.setText ({}, juce::dontSendNotification);
        centsLabel.setText ({}, juce::dontSendNotification);
        statusLabel.setText (level < 0.0025f ? "LISTENING" : "FINDING PITCH", juce::dontSendNotification);
    }
    else
    {
        noteLabel.setText (reading.noteName, juce::dontSendNotification);
        frequencyLabel.setText (juce::String (reading.frequencyHz, 2) + " Hz", juce::dontSendNotification);
    }

    repaint();
}
