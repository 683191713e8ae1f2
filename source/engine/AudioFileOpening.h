#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// True only for a regular file (after following links). A FIFO or a device
// node passes the toolkit's existsAsFile, and opening one blocks the caller
// until someone writes to it.
bool isRegularFile (const juce::File& file);

// A reader for the file when it is a regular file some registered format reads
// and its header describes a recording that can be played: a sample rate of
// 1 kHz to 768 kHz, 1 to 64 channels, and no more samples than the file could
// hold. A recording cut short (a WAV data chunk claiming more than the file
// holds, a compressed file whose download stopped) is read for what it holds;
// one that holds nothing decodable is refused. The reader delivers only finite
// samples of sane magnitude (SanitisingAudioReader).
std::unique_ptr<juce::AudioFormatReader> createReaderForRegularFile (juce::AudioFormatManager& formats,
                                                                     const juce::File& file);
