#include "PluginProcessor.h"

// Minimal state block: the parameter tree behind the toolkit's binary header.
void CantrelPlayerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void CantrelPlayerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName ("PARAMETERS"))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
