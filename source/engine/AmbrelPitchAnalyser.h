#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

// Live-input pitch detection for the tuner. Placeholder until the analyser
// lands: it holds the readings the editor polls and captures nothing.
class AmbrelPitchAnalyser
{
public:
    AmbrelPitchAnalyser() = default;
    ~AmbrelPitchAnalyser() = default;

    void prepare (double) {}
    void captureBlock (const juce::AudioBuffer<float>&, int) noexcept {}
    void stopAnalysis() {}

    std::atomic<bool> enabled { false };
    std::atomic<float> pitchHz { 0.0f };
    std::atomic<float> confidence { 0.0f };
    std::atomic<float> inputLevel { 0.0f };
};
