#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand { class RubberBandStretcher; }

// Time-stretcher with separate speed and transposition, offering the small set
// of operations the playback path needs: a preset for a channel count and rate,
// reset, a transpose factor, and processing with different input and output
// sample counts. Backed by Rubber Band in real-time mode.
//
// The caller's input count jitters by one sample from call to call (it carries
// a fractional read position), so the stretcher is driven with the steady
// ratio recovered from the running totals rather than each call's ratio, and
// a small output queue absorbs the difference so that every call still writes
// exactly the requested number of samples.
//
// After presetDefault, reset, setTransposeFactor and process neither allocate
// nor lock nor log.
class StretchKit
{
public:
    enum class Engine
    {
        finer,      // the newer engine, full multi-resolution analysis
        finerShort, // the newer engine restricted to its short window
        faster      // the older phase-vocoder engine
    };

    // Chosen by measurement on music-like material (see the playback
    // benchmark): the full engine leaves 5 to 10 dB less energy off the
    // partials of a held chord than its short window, for about twice the
    // CPU (still near a tenth of one core) and a longer silence after a reset.
    static constexpr Engine defaultEngine = Engine::finer;

    explicit StretchKit (long seed, Engine engine = defaultEngine);
    ~StretchKit();

    // Configures for the channel count and sample rate; allocates, and runs a
    // little silence through the stretcher so that nothing later allocates.
    void presetDefault (int channels, float sampleRate);

    // Forgets all input and output history; the next process starts aligned.
    void reset();

    // Pitch ratio of the output, independent of the time ratio.
    void setTransposeFactor (float factor, float tonalityLimit = 0.0f);

    // Consumes exactly inputSamples of each input channel and writes exactly
    // outputSamples to each output channel; the ratio of the two sets the speed.
    void process (const float* const* inputs, int inputSamples,
                  float* const* outputs, int outputSamples);

    // Output samples owed while the stretcher was still filling, counted
    // since the last reset (start-up silence) and outside it (underruns).
    int64_t getStartupSilenceSamples() const noexcept { return startupSilence; }

    // Output samples written since the last reset that carried nothing (the
    // start-up silence and any underrun shortfall): everything that comes out
    // afterwards is that much later than the input it was made from.
    int64_t getOutputLagSamples() const noexcept { return startupSilence + shortfall; }

    // Whether output has started since the last reset. A call's output either
    // is start-up silence as a whole or carries sound from its first sample.
    bool hasOutputStarted() const noexcept { return outputStarted; }

    // Input the stretcher looks ahead by (the start pad it asked for): this
    // part of its lag is song time whatever the speed, the rest is output time.
    int getInputLookaheadSamples() const noexcept { return inputLookahead; }
    int64_t getUnderrunCount() const noexcept { return underruns; }
    int64_t getProcessCallCount() const noexcept { return processCalls; }
    double getAppliedTimeRatio() const noexcept { return appliedRatio; }
    int getChannels() const noexcept { return channels; }

private:
    void warmUpResampler();
    void startAfterReset (int inputSamples, int outputSamples);
    void updateRatio (int inputSamples, int outputSamples);
    void feed (const float* const* inputs, int offset, int count);
    void feedSilence (int count);
    void drainStretcher();
    int fifoFill() const noexcept { return fifoWrite - fifoRead; }

    [[maybe_unused]] const long seed; // kept for the interface; Rubber Band needs no seed
    const Engine engine;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;

    int channels = 0;
    int maxSlice = 0;
    double rate = 48000.0;

    std::vector<std::vector<float>> fifo;   // per channel, linear, compacted when read
    int fifoWrite = 0, fifoRead = 0;
    std::vector<std::vector<float>> scratch; // one retrieve's worth per channel
    std::vector<float> silence;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;

    bool awaitingStart = true;
    bool outputStarted = false;
    int64_t discardRemaining = 0;
    int64_t totalIn = 0, totalOut = 0;
    double appliedRatio = 1.0;
    double averageLeftover = 0.0;
    double queueCorrection = 0.0;
    int largestBurst = 0;
    double pitchScale = 1.0;
    int resamplerLag = 0; // extra delay after a reset at unit pitch, measured in warmUpResampler
    int64_t startupSilence = 0;
    int64_t shortfall = 0; // underrun samples since the last reset
    int inputLookahead = 0;
    int64_t underruns = 0;
    int64_t processCalls = 0;
};
