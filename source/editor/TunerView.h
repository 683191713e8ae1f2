#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/OrvaneLedRingControl.h"
#include "engine/AmbrelPitchAnalyser.h"

#include <functional>

// The live tuner shown in the tray: note, reference-A knob, close button and
// the gauge. It analyses nothing: the editor's timer hands it each reading,
// and its own timer turns the latest one into texts.
class AmbrelTunerView : public juce::Component,
                        private juce::Timer
{
public:
    AmbrelTunerView();
    ~AmbrelTunerView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Keeps the reading and the input level for the next display tick.
    void setReading (const AmbrelPitchAnalyser::TuningReading& newReading, float inputLevel);

    // Moves the reference knob to the stored reference, unless the user is
    // holding or typing into it.
    void setReferenceHz (float hz);

    std::function<void (float)> onReferenceChanged;
    std::function<void()> onCloseRequested;

private:
    friend struct CantrelTunerViewTestAccess;

    void timerCallback() override;

    static void configureLabel (juce::Label&, float size, juce::Colour, juce::Justification);

    juce::Colour accent { 0xffb87333 };
    juce::Colour textColour { 0xfff1e6dc };
    juce::TextButton closeButton { "Close" };
    juce::Label titleLabel, chromaticLabel, noteLabel, frequencyLabel, centsLabel, statusLabel, referenceLabel;
    OrvaneControls::OrvaneLedRingControl referenceSlider { accent, { 36.0f, 0.42f } };
    AmbrelPitchAnalyser::TuningReading reading;
    float level = 0.0f;
    bool updatingReference = false;
    juce::Rectangle<float> gaugeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbrelTunerView)
};
