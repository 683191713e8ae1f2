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
    bool isRingingFromBefore (double lower, int k, double rate) const noexcept;
    bool roseWithAttack (const float* after, double lower, int k, double rate) const noexcept;
    int newNoteOverRingingOne (const float* dn, int lag, int tauMin, double rate) const noexcept;
    double ownShare (const float* magnitudes, double lower, int k, double rate) const noexcept;
    bool lowerNoteTakesOver (double lower, int k, double rate) const noexcept;
    bool lowerNoteHasGone (double lower, int k, double rate) const noexcept;
    void keepSpectrum (bool startsTheNote) noexcept;
    float heldNoteReading (float searchHz, float checkedHz, double rate) noexcept;
    bool followAttacks (const float* x, bool continuesPrevious) noexcept;
    void forgetHeldNote() noexcept;
    float harmonicPower (const float* magnitudes, double bin, double spacingBins) const noexcept;
    struct PartialPowers
    {
        double own = 0.0;    // partials of the lower note that the higher one lacks
        double shared = 0.0; // partials of both
    };
    PartialPowers partialPowers (const float* magnitudes, double lower, int k, double rate) const noexcept;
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

    // The octave check's spectrum, made with the analyser so that the
    // analysis thread never allocates.
    static constexpr int spectrumOrder = 13;
    static constexpr int spectrumSize = 1 << spectrumOrder;
    std::unique_ptr<juce::dsp::FFT> spectrumTransform;
    std::array<float, frameLength> spectrumWindow {};
    std::array<float, 2 * spectrumSize> spectrum {};

    // The note followed across consecutive frames (analysis thread only).
    static constexpr int envelopeBlock = 512;
    static constexpr int envelopeBlocks = 2 * frameLength / envelopeBlock;
    std::array<double, envelopeBlocks> blockEnergies {}; // previous frame's, then this one's
    std::uint32_t lastSequence = 0;
    double heldHz = 0.0;       // the note being held; 0: none
    double ringingHz = 0.0;    // the note held when the last attack came
    bool settling = false;     // from an attack until a frame without one names the new note
    // Earlier frames' spectra, made with the analyser (and kept off the
    // stack of whoever owns one).
    using Magnitudes = std::array<float, spectrumSize / 2 + 1>;
    struct SpectrumHistory
    {
        Magnitudes previous {};     // the frame before this one
        Magnitudes twoFramesBack {};
        Magnitudes beforeAttack {}; // the frame before the last attack
        Magnitudes noteStart {};    // the frame that named the held note
    };
    std::unique_ptr<SpectrumHistory> history;

public:
    std::atomic<bool> enabled { false };
    std::atomic<float> pitchHz { 0.0f };
    std::atomic<float> confidence { 0.0f };
    std::atomic<float> inputLevel { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (AmbrelPitchAnalyser)
};
