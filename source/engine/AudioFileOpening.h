#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// True only for a regular file (after following links). A FIFO or a device
// node passes the toolkit's existsAsFile, and opening one blocks the caller
// until someone writes to it.
bool isRegularFile (const juce::File& file);

// A reader for the file when it is a regular file some registered format reads.
std::unique_ptr<juce::AudioFormatReader> createReaderForRegularFile (juce::AudioFormatManager& formats,
                                                                     const juce::File& file);
