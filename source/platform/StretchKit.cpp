#include "StretchKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Largest slice handed to the stretcher in one call; its buffers are sized for it.
constexpr int maxSliceSamples = 1024;
// Output queue per channel: far above the few thousand samples in flight.
constexpr int fifoCapacity = 1 << 16;
constexpr int retrieveSamples = 8192;
// Output held back at start beyond one call's worth: the stretcher delivers in
// bursts, and without this margin the first seconds run dry now and then.
// It grows to the largest burst seen, which at slow speeds spans several calls.
constexpr int startCushion = 512;
// Queued output the ratio control aims to keep after each call, at least, and
// above the largest burst. The stretcher's real output rate differs from the
// requested ratio by a little (its hops are whole samples), so without this
// the queue drifts dry over a minute or two.
constexpr double targetLeftover = 768.0;
constexpr double burstMargin = 256.0;
// Ratio correction per sample of queue error, and its limit (time only; the
// pitch is unaffected, and 0.5 % of tempo is inaudible).
constexpr double correctionPerSample = 4.0e-6;
constexpr double correctionLimit = 0.005;
// Transposition range accepted by setTransposeFactor.
constexpr double minTranspose = 0.25;
constexpr double maxTranspose = 4.0;

// The library reports through a logger; the audio thread must never write logs.
struct SilentLogger final : RubberBand::RubberBandStretcher::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char*, double, double) override {}
};

RubberBand::RubberBandStretcher::Options optionsFor (StretchKit::Engine engine)
{
    using S = RubberBand::RubberBandStretcher;
    // Real time, one thread, and a pitch method that lets the transposition
    // change while playing (the newer engine fixes it at construction).
    S::Options options = S::OptionProcessRealTime | S::OptionThreadingNever
                       | S::OptionPitchHighConsistency | S::OptionChannelsTogether;

    switch (engine)
    {
        case StretchKit::Engine::finer:      return options | S::OptionEngineFiner;
        case StretchKit::Engine::finerShort: return options | S::OptionEngineFiner | S::OptionWindowShort;
        case StretchKit::Engine::faster:     return options | S::OptionEngineFaster;
    }
    return options;
}
} // namespace

StretchKit::StretchKit (long seedToUse, Engine engineToUse)
    : seed (seedToUse), engine (engineToUse)
{
}

StretchKit::~StretchKit() = default;

void StretchKit::presetDefault (int channelCount, float sampleRate)
{
    channels = std::max (1, channelCount);
    rate = (std::isfinite (sampleRate) && sampleRate > 0.0f) ? (double) sampleRate : 48000.0;
    maxSlice = maxSliceSamples;

    stretcher = std::make_unique<RubberBand::RubberBandStretcher> (
        (size_t) std::lround (rate), (size_t) channels, std::make_shared<SilentLogger>(),
        optionsFor (engine), 1.0, pitchScale);
    stretcher->setMaxProcessSize ((size_t) maxSlice);

    fifo.assign ((size_t) channels, std::vector<float> ((size_t) fifoCapacity, 0.0f));
    scratch.assign ((size_t) channels, std::vector<float> ((size_t) retrieveSamples, 0.0f));
    silence.assign ((size_t) maxSlice, 0.0f);
    inPointers.assign ((size_t) channels, nullptr);
    outPointers.assign ((size_t) channels, nullptr);

    // Only the newer engine's resampler behaves as described below; the older
    // engine keeps its own per-channel resamplers and is left as it was.
    if (engine != Engine::faster)
        warmUpResampler();
    reset();
}

// Rubber Band's pitch resampler keeps two filter states and swaps them on every
// transposition change; it also rebuilds the current one on the first block
// after a reset. Each rebuild takes the larger of the buffer the new ratio
// needs and the other state's buffer: when that is larger than the state's own
// buffer, the rebuild allocates, on whichever thread calls process. Its
// interleaving buffers are also sized on the first call, about half a megabyte.
//
// So, while allocating is still allowed, run silence through once at the
// highest transposition (whose downsampling ratio needs the longest buffer)
// and then once more after a change, so that both states own that longest
// buffer. From then on every rebuild, at any transposition in range, copies
// into room that already exists.
//
// A rebuild after a reset copies the other state's fill as well, which delays
// everything after the reset by about half that longest buffer (2.6 ms at
// 48 kHz and no transposition). Before the warm-up the same delay appeared
// once the player had visited a high transposition, so alignment depended on
// history; now it is the same every time, and measured here once with a click
// so that startAfterReset can drop it along with the start delay.
void StretchKit::warmUpResampler()
{
    // The kit's own feeding runs the stretcher; its FIFO collects what comes
    // out and is emptied again by reset().
    reset();
    discardRemaining = 0;

    // Feeds silence until output has come out the given number of times.
    auto runUntilOutput = [this] (int times)
    {
        for (int slices = 0; times > 0 && slices < 256; ++slices)
        {
            fifoRead = fifoWrite = 0;
            feedSilence (maxSlice);
            if (fifoFill() > 0)
                --times;
        }
    };

    stretcher->setPitchScale (maxTranspose);
    runUntilOutput (1);
    // A second ratio swaps in the other state, built from the first; a few
    // more blocks let the cross-fade between the two finish.
    stretcher->setPitchScale (1.0);
    runUntilOutput (3);
    reset();

    // Calibration at unit ratios, primed as startAfterReset primes: a click
    // clickAt samples after the start pad should come out clickAt samples
    // after the reported start delay.
    constexpr int clickAt = 1000;
    stretcher->setTimeRatio (1.0);
    const int expected = (int) stretcher->getStartDelay() + clickAt;
    feedSilence ((int) stretcher->getPreferredStartPad());

    std::vector<float> click ((size_t) clickAt + 1, 0.0f);
    click.back() = 1.0f;
    const std::vector<const float*> clickChannels ((size_t) channels, click.data());
    feed (clickChannels.data(), 0, (int) click.size());
    for (int slices = 0; fifoFill() < expected + 4 * maxSlice && slices < 64; ++slices)
        feedSilence (maxSlice);

    const float* rendered = fifo[0].data() + fifoRead;
    const auto* loudest = std::max_element (rendered, rendered + fifoFill(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const float peak = fifoFill() > 0 ? std::abs (*loudest) : 0.0f;

    // Only a small late shift is plausible; anything else means the click was
    // lost, and then no correction is safer than a wrong one.
    const int lag = (int) (loudest - rendered) - expected;
    resamplerLag = (peak > 0.1f && lag > 0 && lag < 1024) ? lag : 0;

    stretcher->setPitchScale (pitchScale);
}

void StretchKit::reset()
{
    if (stretcher != nullptr)
        stretcher->reset();

    fifoWrite = fifoRead = 0;
    awaitingStart = true;
    outputStarted = false;
    discardRemaining = 0;
    totalIn = totalOut = 0;
    startupSilence = 0;
    shortfall = 0;
    averageLeftover = targetLeftover;
    queueCorrection = 0.0;
    largestBurst = 0;
}

void StretchKit::setTransposeFactor (float factor, float)
{
    double scale = (std::isfinite (factor) && factor > 0.0f) ? (double) factor : 1.0;
    scale = std::clamp (scale, minTranspose, maxTranspose);

    if (scale == pitchScale)
        return;

    pitchScale = scale;
    if (stretcher != nullptr)
        stretcher->setPitchScale (pitchScale);
}

void StretchKit::startAfterReset (int inputSamples, int outputSamples)
{
    totalIn = inputSamples;
    totalOut = outputSamples;
    appliedRatio = std::clamp ((double) outputSamples / (double) std::max (1, inputSamples), 0.125, 8.0);
    stretcher->setTimeRatio (appliedRatio);

    // Prime with the silence the stretcher asks for and drop the delay it
    // reports, so the first output sample lines up with the first input sample.
    inputLookahead = (int) stretcher->getPreferredStartPad();
    feedSilence (inputLookahead);
    discardRemaining = (int64_t) stretcher->getStartDelay() + std::lround (resamplerLag / pitchScale);
    awaitingStart = false;
}

void StretchKit::updateRatio (int inputSamples, int outputSamples)
{
    // A call that does not fit the running ratio within the caller's one-sample
    // jitter means the speed changed: start averaging afresh.
    if (totalOut > 0 && totalIn > 0)
    {
        const double expectedIn = (double) outputSamples * (double) totalIn / (double) totalOut;
        if (std::abs ((double) inputSamples - expectedIn) > 1.5 + 0.001 * expectedIn)
            totalIn = totalOut = 0;
    }

    totalIn += inputSamples;
    totalOut += outputSamples;

    if (totalIn <= 0)
        return;

    // Steps of 1e-4 keep the stretcher from being retuned on every call.
    const double correction = std::round (queueCorrection * 1.0e4) * 1.0e-4;
    const double ratio = std::clamp ((double) totalOut / (double) totalIn * (1.0 + correction), 0.125, 8.0);
    if (std::abs (ratio - appliedRatio) > 1.0e-7 * ratio)
    {
        appliedRatio = ratio;
        stretcher->setTimeRatio (appliedRatio);
    }
}

void StretchKit::feed (const float* const* inputs, int offset, int count)
{
    while (count > 0)
    {
        const int slice = std::min (count, maxSlice);
        for (int ch = 0; ch < channels; ++ch)
            inPointers[(size_t) ch] = inputs[ch] + offset;

        stretcher->process (inPointers.data(), (size_t) slice, false);
        drainStretcher();
        offset += slice;
        count -= slice;
    }
}

void StretchKit::feedSilence (int count)
{
    while (count > 0)
    {
        const int slice = std::min (count, maxSlice);
        for (int ch = 0; ch < channels; ++ch)
            inPointers[(size_t) ch] = silence.data();

        stretcher->process (inPointers.data(), (size_t) slice, false);
        drainStretcher();
        count -= slice;
    }
}

void StretchKit::drainStretcher()
{
    for (;;)
    {
        const int available = stretcher->available();
        if (available <= 0)
            return;

        const int count = std::min (available, retrieveSamples);
        for (int ch = 0; ch < channels; ++ch)
            outPointers[(size_t) ch] = scratch[(size_t) ch].data();
        stretcher->retrieve (outPointers.data(), (size_t) count);

        const int skip = (int) std::min<int64_t> (discardRemaining, count);
        discardRemaining -= skip;
        int keep = count - skip;

        if (fifoWrite + keep > fifoCapacity && fifoRead > 0)
        {
            const int fill = fifoFill();
            for (auto& channel : fifo)
                std::memmove (channel.data(), channel.data() + fifoRead, sizeof (float) * (size_t) fill);
            fifoRead = 0;
            fifoWrite = fill;
        }

        keep = std::min (keep, fifoCapacity - fifoWrite);
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (fifo[(size_t) ch].data() + fifoWrite, scratch[(size_t) ch].data() + skip,
                         sizeof (float) * (size_t) keep);
        fifoWrite += keep;
    }
}

void StretchKit::process (const float* const* inputs, int inputSamples,
                          float* const* outputs, int outputSamples)
{
    ++processCalls;
    if (outputSamples <= 0)
        return;

    auto clearOutputs = [&] (int from)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::fill (outputs[ch] + from, outputs[ch] + outputSamples, 0.0f);
    };

    if (stretcher == nullptr)
    {
        clearOutputs (0);
        return;
    }

    inputSamples = std::max (0, inputSamples);

    if (awaitingStart)
        startAfterReset (inputSamples, outputSamples);
    else
        updateRatio (inputSamples, outputSamples);

    const int fillBefore = fifoFill();
    feed (inputs, 0, inputSamples);
    largestBurst = std::max (largestBurst, fifoFill() - fillBefore);

    // Until a whole call's worth is queued the output stays silent: starting
    // earlier would only run dry again a moment later.
    if (! outputStarted)
    {
        if (fifoFill() < outputSamples + std::max (startCushion, largestBurst))
        {
            startupSilence += outputSamples;
            clearOutputs (0);
            return;
        }
        outputStarted = true;
    }

    const int count = std::min (fifoFill(), outputSamples);
    for (int ch = 0; ch < channels; ++ch)
        std::memcpy (outputs[ch], fifo[(size_t) ch].data() + fifoRead, sizeof (float) * (size_t) count);
    fifoRead += count;

    averageLeftover += 0.02 * ((double) fifoFill() - averageLeftover);
    const double target = std::max (targetLeftover, largestBurst + burstMargin);
    queueCorrection = std::clamp ((target - averageLeftover) * correctionPerSample,
                                  -correctionLimit, correctionLimit);

    if (fifoRead == fifoWrite)
        fifoRead = fifoWrite = 0;

    if (count < outputSamples)
    {
        ++underruns;
        shortfall += outputSamples - count;
        clearOutputs (count);
    }
}
