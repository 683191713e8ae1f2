#pragma once

#include "engine/PluginProcessor.h"

#include <memory>

// Drives a processor the way the host does, without a device: prepares it,
// adds songs, loads one, and renders blocks faster than real time (waiting
// for the read-ahead between blocks so that rendering never outruns it).
class PlaybackHarness
{
public:
    explicit PlaybackHarness (double sampleRate = 48000.0, int blockSize = 512, int preparedBlockSize = 0);
    ~PlaybackHarness();

    CantrelPlayerAudioProcessor& get() noexcept { return *processor; }
    CantrelPlayerAudioProcessor* operator->() noexcept { return processor.get(); }

    // Appends a song for the file to the active library; returns its index.
    int addSong (const juce::File& file, double durationSeconds = -1.0);

    // Selects the song, loads it at once (as the asynchronous update would)
    // and starts playing when play is set.
    bool loadAndPlay (int index, bool play = true);

    void setParameter (const char* id, float plainValue);

    // One block of blockSize frames on a 2-channel buffer, zeroed first.
    const juce::AudioBuffer<float>& processOne();

    // numBlocks blocks appended into one buffer (channels 0 and 1).
    juce::AudioBuffer<float> render (int numBlocks);

    // Blocks until the transport stops by itself, at most maxSeconds of
    // output; returns what was heard (channels 0 and 1).
    juce::AudioBuffer<float> renderUntilStopped (double maxSeconds);

    double sampleRate;
    int blockSize;
    bool waitForReadAhead = true;

private:
    std::unique_ptr<CantrelPlayerAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
};
