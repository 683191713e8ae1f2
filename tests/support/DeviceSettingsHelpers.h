#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The "filterState" text the holder would save for a processor state whose
// root carries the given "tunerTrayOpen" attribute (none when empty).
inline juce::String filterStateWithTray (const juce::String& tunerTrayOpen)
{
    juce::XmlElement root ("PARAMETERS");
    if (tunerTrayOpen.isNotEmpty())
        root.setAttribute ("tunerTrayOpen", tunerTrayOpen);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block.toBase64Encoding();
}

inline juce::String savedSetup (const juce::String& output, const juce::String& input)
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", "ALSA");
    xml.setAttribute ("audioOutputDeviceName", output);
    xml.setAttribute ("audioInputDeviceName", input);
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
