#include "PluginProcessor.h"

// Placeholder audio path: plays the transport straight through.
void CantrelPlayerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (audioLock);
    transport.prepareToPlay (samplesPerBlock, sampleRate);
    playBuffer.setSize (2, samplesPerBlock);
    stretch.reset();
    prepared = true;
}

void CantrelPlayerAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (audioLock);
    transport.releaseResources();
    stretch.reset();
    prepared = false;
}

void CantrelPlayerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    pitchAnalyser.captureBlock (buffer, getTotalNumInputChannels());

    if (wrapperType == wrapperType_Standalone)
        for (int ch = 0; ch < getTotalNumInputChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    const juce::ScopedTryLock stl (audioLock);
    if (! stl.isLocked() || ! prepared || buffer.getNumSamples() > playBuffer.getNumSamples())
        return;

    juce::AudioSourceChannelInfo info (&playBuffer, 0, buffer.getNumSamples());
    transport.getNextAudioBlock (info);

    const auto gain = juce::Decibels::decibelsToGain (parameters.getRawParameterValue ("songVolume")->load());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.addFrom (ch, 0, playBuffer, juce::jmin (ch, 1), 0, buffer.getNumSamples(), gain);
}
