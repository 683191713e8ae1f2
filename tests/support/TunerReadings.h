#pragma once

#include "engine/AmbrelPitchAnalyser.h"

#include <vector>

// The tuner's readings of a recording: the channels are fed to a freshly
// prepared analyser in device blocks, as processBlock does, and one reading is
// taken per analysed frame, as the editor's tick computes it.
namespace TunerReadings
{
struct TimedReading
{
    double frameStartSeconds; // from the start of the input
    AmbrelPitchAnalyser::TuningReading reading;
};

constexpr double deviceRate = 48000.0;
constexpr int blockSize = 512;
constexpr float referenceA = 440.0f;

// Each frame's result is awaited before the next frame is completed, so none
// is overwritten unseen. On failure, error says why and the readings stop.
std::vector<TimedReading> read (const std::vector<std::vector<float>>& channels, juce::String& error);

// Each frame of a mono input as the capture completes them (consecutive
// 4096-sample frames at the device rate), analysed in turn on the caller's
// thread: what the tuner shows and what the frame's search itself read.
struct FrameReading
{
    double frameStartSeconds;
    float rms;
    float shownHz;  // 0: no note
    float searchHz; // 0: no pitch
};

std::vector<FrameReading> readFrames (const std::vector<float>& mono);
} // namespace TunerReadings
