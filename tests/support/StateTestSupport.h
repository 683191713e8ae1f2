#pragma once

#include "engine/PluginProcessor.h"

#include <string>
#include <vector>

// Helpers shared by the state tests and the state fuzzer.
namespace StateTestSupport
{
// A state block around the given text, framed as the toolkit frames it:
// magic, length, text, zero byte. The length field and the zero byte can be
// overridden to build broken blocks.
juce::MemoryBlock blockFromText (const juce::String& text);
juce::MemoryBlock blockFromText (const juce::String& text, juce::uint32 lengthField, bool withZeroByte);

// A state document: the root with the given attributes and children.
juce::String documentText (const juce::String& rootAttributes, const juce::String& children);

// The XML text of a well-formed block.
juce::String textOf (const juce::MemoryBlock& block);

juce::MemoryBlock stateOf (CantrelPlayerAudioProcessor& processor);
void restore (CantrelPlayerAudioProcessor& processor, const juce::MemoryBlock& block);

// Every way in which the processor breaks the library invariants or holds a
// value that the audio thread could not use; empty when all is well.
std::vector<std::string> invariantFailures (CantrelPlayerAudioProcessor& processor);

// Everything a state restore sets, one item a line: parameters, loop, tuner,
// active library, libraries with selections and every song field. Numbers
// appear as the state format writes them.
juce::String describe (CantrelPlayerAudioProcessor& processor);

// Fills a processor with two libraries (the second active, its second song
// selected), a loop inside that song, a tray flag and a reference A.
void fillWithExampleState (CantrelPlayerAudioProcessor& processor);

float parameterValue (CantrelPlayerAudioProcessor& processor, const char* id);
void setParameterValue (CantrelPlayerAudioProcessor& processor, const char* id, float plainValue);
} // namespace StateTestSupport
