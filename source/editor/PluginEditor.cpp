/*
 * Gives the editor its starting size of 900 by 772 and paints a black background with one centred
 * white title line.
 */
#include "PluginEditor.h"
#include "engine/PluginProcessor.h"

CantrelPlayerAudioProcessorEditor::CantrelPlayerAudioProcessorEditor (CantrelPlayerAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (900, 772);
}

CantrelPlayerAudioProcessorEditor::~CantrelPlayerAudioProcessorEditor() = default;

void CantrelPlayerAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    // With a maximum of one line, the title is squeezed to fit the bounds rather than wrapped.
    g.drawFittedText ("Cantrel Player", getLocalBounds(), juce::Justification::centred, 1);
}
