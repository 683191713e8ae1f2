#include "AmbrelPitchAnalyser.h"
#include "platform/ThreadStopping.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double highestAnalysisRate = 48000.0;
constexpr int maxMixedChannels = 8;
constexpr int scanIntervalMs = 5;
constexpr int threadStopWaitMs = 2000;
constexpr float silenceGate = 0.0025f;
constexpr double highestPitch = 2000.0;
constexpr double lowestPitch = 27.5;
constexpr float dipThreshold = 0.12f;
constexpr float acceptanceThreshold = 0.3f;

float clampUnit (float value) noexcept { return juce::jlimit (0.0f, 1.0f, value); }
} // namespace

const char* const AmbrelPitchAnalyser::noteNames[12] = { "C", "C#", "D", "D#", "E", "F",
                                                         "F#", "G", "G#", "A", "A#", "B" };

//==============================================================================
AmbrelPitchAnalyser::AnalysisThread::AnalysisThread (AmbrelPitchAnalyser& owner)
    : juce::Thread ("Cantrel Player tuner pitch analysis"), analyser (owner)
{
}

AmbrelPitchAnalyser::AnalysisThread::~AnalysisThread() = default;

void AmbrelPitchAnalyser::AnalysisThread::run()
{
    while (! threadShouldExit())
    {
        for (auto& frame : analyser.frames)
        {
            auto expected = (std::int32_t) AnalysisFrame::ready;
            if (frame.state.compare_exchange_strong (expected, AnalysisFrame::busy,
                                                     std::memory_order_acq_rel, std::memory_order_acquire))
            {
                analyser.analyseFrame (frame);
                frame.state.store (AnalysisFrame::free, std::memory_order_release);
            }
        }

        wait (scanIntervalMs);
    }
}

//==============================================================================
AmbrelPitchAnalyser::AmbrelPitchAnalyser()
{
}

AmbrelPitchAnalyser::~AmbrelPitchAnalyser()
{
    stopAnalysis();
}

void AmbrelPitchAnalyser::stopAnalysis()
{
    ThreadStopping::stopWithoutForce (analysisThread, threadStopWaitMs);
}

void AmbrelPitchAnalyser::prepare (double deviceSampleRate)
{
    stopAnalysis();

    // Rates above 48 kHz are averaged down by a whole factor; a nonsensical
    // rate (0, negative, not finite) keeps factor 1 and finds no pitch later.
    const auto factor = std::ceil (deviceSampleRate / highestAnalysisRate);
    decimation = (std::isfinite (factor) && factor > 1.0) ? (std::int32_t) juce::jmin (factor, 1.0e6) : 1;
    analysisRate = deviceSampleRate / decimation;

    writeFrame = 0;
    writePosition = 0;
    decimationCounter = 0;
    decimationSum = 0.0f;
    wasEnabled = false;
    completedFrames = 0;
    lastSequence = 0;
    follower.forget();

    for (auto& frame : frames)
        frame.state.store (AnalysisFrame::free, std::memory_order_release);

    pitchHz = 0.0f;
    confidence = 0.0f;
    inputLevel = 0.0f;

    analysisThread.startThread (juce::Thread::Priority::low);
}

//==============================================================================
void AmbrelPitchAnalyser::captureBlock (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    const bool isOn = isEnabled();

    if (isOn != wasEnabled)
    {
        wasEnabled = isOn;

        // Each switch-on starts a fresh frame so no stale input is analysed,
        // and no note is followed on from before.
        if (isOn)
        {
            ++completedFrames;
            writeFrame = 0;
            writePosition = 0;
            decimationCounter = 0;
            decimationSum = 0.0f;
        }
    }

    const int numSamples = buffer.getNumSamples();
    const int available = juce::jmin (numInputChannels, buffer.getNumChannels());

    if (! isOn || numInputChannels < 1 || numSamples <= 0 || available < 1)
        return;

    const int used = juce::jmin (available, maxMixedChannels);
    const float* channels[maxMixedChannels] {};

    for (int ch = 0; ch < used; ++ch)
        channels[ch] = buffer.getReadPointer (ch);

    double sumOfSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (int ch = 0; ch < used; ++ch)
            sum += channels[ch][i];

        const float mono = sum / (float) used;
        sumOfSquares += (double) (mono * mono);

        decimationSum += mono;

        if (++decimationCounter >= decimation)
        {
            const float value = decimationSum / (float) decimation;
            decimationSum = 0.0f;
            decimationCounter = 0;
            pushAnalysisSample (value);
        }
    }

    inputLevel.store ((float) std::sqrt (sumOfSquares / numSamples));
}

void AmbrelPitchAnalyser::pushAnalysisSample (float value) noexcept
{
    auto& current = frames[writeFrame];

    if (current.state.load (std::memory_order_acquire) == AnalysisFrame::free)
    {
        current.samples[(size_t) writePosition++] = value;

        if (writePosition == frameLength)
        {
            current.sampleRate = analysisRate;
            current.sequence = ++completedFrames;
            current.state.store (AnalysisFrame::ready, std::memory_order_release);
            writeFrame = 1 - writeFrame;
            writePosition = 0;
        }

        return;
    }

    // The frame to write is still waiting or being analysed: start over in the
    // other one when it is free, else drop the sample rather than overwrite.
    ++completedFrames;
    auto& other = frames[1 - writeFrame];

    if (other.state.load (std::memory_order_acquire) == AnalysisFrame::free)
    {
        writeFrame = 1 - writeFrame;
        other.samples[0] = value;
        writePosition = 1;
    }
}

//==============================================================================
void AmbrelPitchAnalyser::publish (float pitch, float clarity) noexcept
{
    pitchHz.store (pitch);
    confidence.store (clarity);

    // A reading published after the editor switched the tuner off and cleared
    // the outputs must not survive.
    if (! isEnabled())
    {
        pitchHz.store (0.0f);
        confidence.store (0.0f);
    }
}

AmbrelPitchAnalyser::Search AmbrelPitchAnalyser::searchFrame (const float* x, double rate, float* dn)
{
    Search result;
    const int tauMin = juce::jmax (2, (int) (rate / highestPitch));
    const int rawMax = (int) std::ceil (rate / lowestPitch);
    const int tauMax = rawMax < tauMin + 2 ? tauMin + 2 : juce::jmin (rawMax, maxLag);
    const int window = frameLength - tauMax;

    // Difference function over a fixed window, then its cumulative-mean
    // normalisation; both fit the largest lag.
    float d[maxLag + 1];

    // The difference function is nearly all of a frame's work: a thread that
    // is being stopped leaves the frame unfinished and publishes nothing.
    constexpr int lagsBetweenStopChecks = 64;

    d[0] = 0.0f;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        if (tau % lagsBetweenStopChecks == 0 && juce::Thread::currentThreadShouldExit())
            return result;

        double acc = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const float diff = x[i] - x[i + tau];
            acc += (double) diff * (double) diff;
        }
        d[tau] = (float) acc;
    }

    dn[0] = 1.0f;
    double runningSum = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        runningSum += d[tau];
        dn[tau] = runningSum > 0.0 ? (float) ((double) (d[tau] * (float) tau) / runningSum) : 1.0f;
    }

    // First dip below the threshold, followed down to its local minimum;
    // without any dip, the global minimum.
    int best = -1;
    for (int tau = tauMin; tau < tauMax; ++tau)
    {
        if (dn[tau] < dipThreshold)
        {
            while (tau < tauMax && dn[tau + 1] < dn[tau])
                ++tau;
            best = tau;
            break;
        }
    }

    const bool dipFound = best >= 0 && best < tauMax;

    if (best < 0)
    {
        best = tauMin;
        for (int tau = tauMin + 1; tau <= tauMax; ++tau)
            if (dn[tau] < dn[best])
                best = tau;
    }

    result.tauMin = tauMin;
    result.tauMax = tauMax;
    result.lag = best;
    result.dipFound = dipFound;
    result.accepted = best < tauMax && best >= 2 && dn[best] <= acceptanceThreshold;
    result.stopped = false;
    return result;
}

void AmbrelPitchAnalyser::analyseFrame (AnalysisFrame& frame)
{
    lastSearchHz = 0.0f;

    if (! isEnabled())
    {
        follower.forget();
        publish (0.0f, 0.0f);
        return;
    }

    // The note shown is followed only across consecutive frames.
    if (frame.sequence != lastSequence + 1)
        follower.forget();
    lastSequence = frame.sequence;

    const float* x = frame.samples.data();
    const double rate = frame.sampleRate;

    double energy = 0.0;
    for (int i = 0; i < frameLength; ++i)
        energy += (double) x[i] * (double) x[i];

    const auto rms = (float) std::sqrt (energy / frameLength);

    // Analysis rates never exceed 48 kHz; anything else (0, negative, NaN)
    // cannot hold a pitch in range. A frame holding a NaN or infinite sample
    // (a faulty driver) has no finite level and would turn every difference
    // into NaN, which the search would take for a pitch at the shortest lag.
    if (! std::isfinite (rms) || rms < silenceGate || ! (rate > 0.0 && rate <= highestAnalysisRate))
    {
        follower.forget();
        publish (0.0f, 0.0f);
        return;
    }

    float dn[maxLag + 1];
    const auto search = searchFrame (x, rate, dn);

    if (search.stopped)
        return;

    const int best = search.lag;
    const float b = dn[best];

    // A frame with no clear pitch (an attack, a noisy moment) leaves the
    // held note to the next frame's evidence.
    if (! search.accepted)
    {
        publish (0.0f, clampUnit (1.0f - b));
        return;
    }

    if (! isEnabled())
    {
        publish (0.0f, 0.0f);
        return;
    }

    const float found = HeldNoteFollower::frequencyAtLag (dn, best, rate);

    if (found < (float) lowestPitch || found > (float) highestPitch)
    {
        follower.forget();
        publish (0.0f, 0.0f);
        return;
    }

    lastSearchHz = found;

    // Which multiple or fraction of the search's reading is the note.
    const float shown = follower.noteToShow ({ x, dn, best, search.tauMin, search.tauMax, search.dipFound, rate });

    if (shown < (float) lowestPitch || shown > (float) highestPitch)
    {
        follower.forget();
        publish (found, clampUnit (1.0f - b));
        return;
    }

    publish (shown, clampUnit (1.0f - b));
}

//==============================================================================
AmbrelPitchAnalyser::TuningReading AmbrelPitchAnalyser::calculateTuning (float frequencyHz, float referenceHz,
                                                                         float confidence)
{
    TuningReading reading;
    reading.frequencyHz = frequencyHz;
    reading.confidence = confidence;

    const auto positiveFinite = [] (float v) { return std::isfinite (v) && v > 0.0f; };

    if (! positiveFinite (frequencyHz) || ! positiveFinite (referenceHz))
        return reading;

    const float m = 69.0f + 12.0f * std::log2 (frequencyHz / referenceHz);

    // Extreme ratios overflow single precision; they name no note.
    if (! std::isfinite (m) || std::abs (m) > 1.0e6f)
        return reading;

    const int n = juce::roundToInt (m);
    const int octave = (int) std::floor (n / 12.0) - 1;

    reading.valid = true;
    reading.midiNote = n;
    reading.cents = (m - (float) n) * 100.0f;
    reading.noteName = juce::String (noteNames[((n % 12) + 12) % 12]) + juce::String (octave);
    return reading;
}
