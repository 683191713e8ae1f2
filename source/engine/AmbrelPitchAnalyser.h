#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace juce::dsp { class FFT; }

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

    // Pure: nearest equal-tempered note and deviation for a frequency.
    static TuningReading calculateTuning (float frequencyHz, float referenceHz, float confidence);

    // Rate of the samples handed to the analysis (device rate / decimation).
    double getAnalysisRate() const noexcept { return analysisRate; }
    int getDecimation() const noexcept { return decimation; }

private:
    void pushAnalysisSample (float value) noexcept;
    void publish (float pitch, float clarity) noexcept;
    int lowerFundamentalLag (const float* x, const float* dn, int candidate, int tauMin, int tauMax, double rate);
    void computeSpectrum (const float* x);
    bool fundamentalIsHeard (double lower, int k, double rate) const noexcept;
    float harmonicPower (double bin, double spacingBins) const noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    AnalysisFrame frames[2];
    AnalysisThread analysisThread { *this };
    std::int32_t writeFrame = 0;
    std::int32_t writePosition = 0;
    std::int32_t decimation = 1;
    std::int32_t decimationCounter = 0;
    float decimationSum = 0.0f;
    double analysisRate = 48000.0;
    bool wasEnabled = false;

    // The octave check's spectrum, made with the analyser so that the
    // analysis thread never allocates.
    static constexpr int spectrumOrder = 13;
    static constexpr int spectrumSize = 1 << spectrumOrder;
    std::unique_ptr<juce::dsp::FFT> spectrumTransform;
    std::array<float, frameLength> spectrumWindow {};
    std::array<float, 2 * spectrumSize> spectrum {};

public:
    std::atomic<bool> enabled { false };
    std::atomic<float> pitchHz { 0.0f };
    std::atomic<float> confidence { 0.0f };
    std::atomic<float> inputLevel { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (AmbrelPitchAnalyser)
};
