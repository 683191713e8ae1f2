/*
 * Defines the five host parameters and the text conversion for pitch. Volume runs in decibels from
 * -60 to +6, speed is a percentage from 50 to 125, pitch is whole semitones from -12 to +12, and
 * there are two switches.
 */
#include "PluginProcessor.h"

juce::String CantrelPlayerAudioProcessor::pitchValueToText (int value, int)
{
    // Only positive values get a sign: 3 gives "+3 st", -3 gives "-3 st", 0 gives "0 st".
    return (value > 0 ? "+" : "") + juce::String (value) + " st";
}

int CantrelPlayerAudioProcessor::pitchTextToValue (const juce::String& text)
{
    // Digits, signs and points are kept before parsing, so "+3 st" reads as 3 and "-2.6" rounds to
    // -3. Text with no number gives 0.
    const auto number = text.retainCharacters ("+-0123456789.").getDoubleValue();
    // Out-of-range entries are clamped, not rejected: "15" becomes 12.
    return juce::jlimit (-12, 12, juce::roundToInt (number));
}

juce::AudioProcessorValueTreeState::ParameterLayout CantrelPlayerAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The -60 dB bottom of the range is also the point at which mixSongInto gives a gain of 0, so
    // the lowest setting is true silence.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "songVolume", 1 }, "Song Volume",
                                                             juce::NormalisableRange<float> (-60.0f, 6.0f, 0.1f), -6.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "baseSpeed", 1 }, "Speed",
                                                             juce::NormalisableRange<float> (50.0f, 125.0f, 0.01f), 100.0f));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "pitchSemitones", 1 }, "Pitch",
                                                           -12, 12, 0,
                                                           juce::AudioParameterIntAttributes()
                                                               .withLabel ("st")
                                                               .withStringFromValueFunction (&CantrelPlayerAudioProcessor::pitchValueToText)
                                                               .withValueFromStringFunction (&CantrelPlayerAudioProcessor::pitchTextToValue)));
    // The audio path treats 0.5 and above as on, here and for mute.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "halfSpeed", 1 }, "Half Speed", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "muteSong", 1 }, "Mute Song", false));

    return layout;
}
