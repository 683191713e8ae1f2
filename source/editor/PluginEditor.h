#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CantrelPlayerAudioProcessor;

// The window's whole content. Placeholder until the editor lands: it shows
// the product name.
class CantrelPlayerAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit CantrelPlayerAudioProcessorEditor (CantrelPlayerAudioProcessor&);
    ~CantrelPlayerAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    CantrelPlayerAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantrelPlayerAudioProcessorEditor)
};
