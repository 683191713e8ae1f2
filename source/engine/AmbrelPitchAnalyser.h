#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "HeldNoteFollower.h"

#include <array>
#include <atomic>
#include <cstdint>


// Live-input pitch detection for the tuner. The audio thread mixes the input
// to mono, decimates it to at most 48 kHz and fills two 4096-sample frames;
// a low-priority thread runs YIN on each completed frame and publishes the
// pitch and its clarity as atomics the editor polls.
class AmbrelPitchAnalyser
{
public:
    static constexpr int frameLength = 4096;

    // One half of the double buffer. The state says who owns the samples:
    // free (capture may write), ready (complete, waiting), busy (analysing).
    struct AnalysisFrame
    {
        enum State : std::int32_t { free = 0, ready = 1, busy = 2 };

        std::array<float, frameLength> samples {};
        std::atomic<std::int32_t> state { free };
        double sampleRate = 48000.0;
        // Counts completed frames, skipping one wherever input was dropped or
        // the tuner was switched on again: the analysis follows a note across
        // frames only while they are consecutive.
        std::uint32_t sequence = 0;
    };

    class AnalysisThread : public juce::Thread
    {
    public:
        explicit AnalysisThread (AmbrelPitchAnalyser& owner);
        ~AnalysisThread() override;
        void run() override;

    private:
        AmbrelPitchAnalyser& analyser;
    };

    // What the tuner shows for a detected frequency.
    struct TuningReading
    {
        bool valid = false;
        float frequencyHz = 0.0f;
        float cents = 0.0f;
        float confidence = 0.0f;
        std::int32_t midiNote = 0;
        juce::String noteName;
    };

    static const char* const noteNames[12];

    AmbrelPitchAnalyser();
    ~AmbrelPitchAnalyser();

    // Message thread, while the host makes no audio callbacks.
    void prepare (double deviceSampleRate);
    void stopAnalysis();

    // Audio thread: never allocates, never locks.
    void captureBlock (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;

    // Analysis thread only.
    void analyseFrame (AnalysisFrame& frame);

    // The frame's YIN search: the cumulative-mean-normalised difference of
    // the frame (into dn, lags 0 .. maxLag) and the lag it takes. A thread
    // being stopped leaves it unfinished (stopped).
    static constexpr int maxLag = 2048;
    struct Search
    {
        int lag = 0;
        int tauMin = 2;
        int tauMax = 4;
        bool dipFound = false; // a dip under the threshold, not the overall minimum
        bool accepted = false;
        bool stopped = true;
    };
    static Search searchFrame (const float* x, double rate, float* dn);

    // Pure: nearest equal-tempered note and deviation for a frequency.
    static TuningReading calculateTuning (float frequencyHz, float referenceHz, float confidence);

    // Rate of the samples handed to the analysis (device rate / decimation).
    double getAnalysisRate() const noexcept { return analysisRate; }
    int getDecimation() const noexcept { return decimation; }

    // What the last analysed frame's search itself read, before the note
    // following (0: no pitch); analysis thread, or once its frame is done.
    float getLastSearchHz() const noexcept { return lastSearchHz; }

private:
    void pushAnalysisSample (float value) noexcept;
    void publish (float pitch, float clarity) noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    AnalysisFrame frames[2];
    AnalysisThread analysisThread { *this };
    std::int32_t writeFrame = 0;
    std::int32_t writePosition = 0;
    std::uint32_t completedFrames = 0;
    std::int32_t decimation = 1;
    std::int32_t decimationCounter = 0;
    float decimationSum = 0.0f;
    double analysisRate = 48000.0;
    bool wasEnabled = false;

    // The note shown for each frame (analysis thread only).
    HeldNoteFollower follower;
    std::uint32_t lastSequence = 0;
    float lastSearchHz = 0.0f;

public:
    std::atomic<bool> enabled { false };
    std::atomic<float> pitchHz { 0.0f };
    std::atomic<float> confidence { 0.0f };
    std::atomic<float> inputLevel { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (AmbrelPitchAnalyser)
};
