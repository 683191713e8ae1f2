/*
 * Drives AmbrelPitchAnalyser on the test's thread. read feeds device blocks through captureBlock,
 * waits for each completed frame's result from the analysis, and turns it into a reading with
 * calculateTuning. readFrames skips the capture: it fills an AnalysisFrame directly and calls
 * analyseFrame synchronously. Both drop a trailing partial block or frame.
 */
#include "TunerReadings.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace TunerReadings
{
std::vector<TimedReading> read (const std::vector<std::vector<float>>& channels, juce::String& error)
{
    std::vector<TimedReading> readings;
    AmbrelPitchAnalyser analyser;
    analyser.prepare (deviceRate);

    // Only then does a frame end exactly on a block boundary; for example, a 4096-sample frame
    // completes on every eighth 512-sample block.
    if (analyser.getDecimation() != 1 || AmbrelPitchAnalyser::frameLength % blockSize != 0)
    {
        error = "the feeding assumes whole blocks per frame at the device rate";
        return readings;
    }

    analyser.enabled.store (true, std::memory_order_release);

    const int numChannels = (int) channels.size();
    const int length = (int) channels.front().size();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    int fedIntoFrame = 0;

    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, channels[(size_t) ch].data() + position, blockSize);

        const bool completesFrame = fedIntoFrame + blockSize == AmbrelPitchAnalyser::frameLength;

        // The analysis always publishes a pitch of 0 or more and then a
        // confidence of 0 or more: negative values mark "not yet".
        if (completesFrame)
        {
            // Cleared before the completing block is captured, so the previous frame's values
            // cannot satisfy the wait below.
            analyser.pitchHz = -1.0f;
            analyser.confidence = -1.0f;
        }

        analyser.captureBlock (block, numChannels);
        fedIntoFrame = completesFrame ? 0 : fedIntoFrame + blockSize;

        if (! completesFrame)
            continue;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        // The confidence is written after the pitch, so once it is non-negative the pitch read
        // below belongs to this frame.
        while (analyser.confidence.load() < 0.0f)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                error = "no analysis result within 60 s";
                return readings;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        // The frame ends at position + blockSize; with a 4096-sample frame, the block at position
        // 3584 gives frameStart 0, and the next frame starts at 4096 (about 0.085 s at 48 kHz).
        const int frameStart = position + blockSize - AmbrelPitchAnalyser::frameLength;
        readings.push_back ({ frameStart / deviceRate,
                              AmbrelPitchAnalyser::calculateTuning (analyser.pitchHz.load(), referenceA,
                                                                    analyser.confidence.load()) });
    }

    return readings;
}

std::vector<FrameReading> readFrames (const std::vector<float>& mono)
{
    constexpr int length = AmbrelPitchAnalyser::frameLength;
    std::vector<FrameReading> readings;
    auto analyser = std::make_unique<AmbrelPitchAnalyser>();
    auto frame = std::make_unique<AmbrelPitchAnalyser::AnalysisFrame>();
    analyser->enabled.store (true, std::memory_order_release);
    frame->sampleRate = deviceRate;

    for (size_t start = 0; start + length <= mono.size(); start += length)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
        {
            frame->samples[(size_t) i] = mono[start + (size_t) i];
            sum += (double) mono[start + (size_t) i] * mono[start + (size_t) i];
        }

        ++frame->sequence;
        analyser->analyseFrame (*frame);
        // The rms is taken over the raw frame samples; shownHz is what the analyser published and
        // searchHz what the frame's own search found.
        readings.push_back ({ (double) start / deviceRate, (float) std::sqrt (sum / length), analyser->pitchHz.load(),
                              analyser->getLastSearchHz() });
    }

    return readings;
}
} // namespace TunerReadings
