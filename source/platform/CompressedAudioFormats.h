#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Registers every audio format the system reads: the toolkit's basic formats
// (WAV, AIFF, FLAC, Ogg Vorbis), then MP3 and M4A (AAC or Apple Lossless).
// Every format manager the system makes is set up through this function.
void registerCantrelPlayerAudioFormats (juce::AudioFormatManager& manager);
