#include "AmbrelPitchAnalyser.h"
#include "platform/ThreadStopping.h"

#include <juce_dsp/juce_dsp.h>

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
constexpr int largestLag = 2048;
constexpr float dipThreshold = 0.12f;
constexpr float acceptanceThreshold = 0.3f;
constexpr int largestMultiple = 3;
constexpr int evidenceHarmonics = 12; // of the higher candidate
constexpr double evidenceTopHz = 5000.0;
constexpr double fundamentalShare = 1.585e-4; // -38 dB
constexpr double deeperResidualRatio = 0.5;
constexpr double deeperResidualGap = 0.02;
constexpr double sameNoteCents = 50.0;
constexpr int largestHeldRatio = 4;
constexpr double playedNoteShare = 0.0316; // -15 dB
constexpr double suddenChange = 10.0;      // 10 dB within two frames

float clampUnit (float value) noexcept { return juce::jlimit (0.0f, 1.0f, value); }

// What is left of the frame after subtracting the copy delayed by tau,
// scaled to fit best: 1 - (normalised correlation)^2, over YIN's window. Unlike
// the difference function it does not grow with the lag while the level
// falls, as it does in a release.
double levelFreeResidual (const float* x, int tau, int window) noexcept
{
    double own = 0.0, delayed = 0.0, product = 0.0;

    for (int i = 0; i < window; ++i)
    {
        own += (double) x[i] * x[i];
        delayed += (double) x[i + tau] * x[i + tau];
        product += (double) x[i] * x[i + tau];
    }

    const double energies = own * delayed;
    return energies > 0.0 ? 1.0 - product * product / energies : 1.0;
}

// The local minimum of the k-th multiple's dip, or -1 when there is none.
int dipNearMultiple (const float* dn, int candidate, int k, int tauMin, int tauMax) noexcept
{
    // The candidate lies within a lag of its dip, and overtones a little
    // sharp of the harmonic series move it by up to about 1 %, so the dip of
    // the k-th multiple is looked for that far around k times it, never as
    // far as the next multiple's.
    const int reach = juce::jmin (k + k * candidate / 64, candidate / 2);
    const int from = juce::jmax (tauMin, k * candidate - reach);
    const int to = juce::jmin (tauMax - 1, k * candidate + reach);

    if (from > to)
        return -1;

    int dip = from;
    for (int tau = from + 1; tau <= to; ++tau)
        if (dn[tau] < dn[dip])
            dip = tau;

    return dn[dip] <= dn[dip - 1] && dn[dip] <= dn[dip + 1] ? dip : -1;
}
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
    : spectrumTransform (std::make_unique<juce::dsp::FFT> (spectrumOrder)),
      history (std::make_unique<SpectrumHistory>())
{
    for (int i = 0; i < frameLength; ++i)
        spectrumWindow[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (frameLength - 1)));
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
    forgetHeldNote();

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

void AmbrelPitchAnalyser::analyseFrame (AnalysisFrame& frame)
{
    if (! isEnabled())
    {
        forgetHeldNote();
        publish (0.0f, 0.0f);
        return;
    }

    const bool continuesPrevious = frame.sequence == lastSequence + 1;
    lastSequence = frame.sequence;

    if (! continuesPrevious)
        forgetHeldNote();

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
        forgetHeldNote();
        followAttacks (x, false);
        std::fill (history->previous.begin(), history->previous.end(), 0.0f);
        std::fill (history->twoFramesBack.begin(), history->twoFramesBack.end(), 0.0f);
        publish (0.0f, 0.0f);
        return;
    }

    const bool attack = followAttacks (x, continuesPrevious);

    const int tauMin = juce::jmax (2, (int) (rate / highestPitch));
    const int rawMax = (int) std::ceil (rate / lowestPitch);
    const int tauMax = rawMax < tauMin + 2 ? tauMin + 2 : juce::jmin (rawMax, largestLag);
    const int window = frameLength - tauMax;

    // Difference function over a fixed window, then its cumulative-mean
    // normalisation; both fit the largest lag.
    float d[largestLag + 1];
    float dn[largestLag + 1];

    // The difference function is nearly all of a frame's work: a thread that
    // is being stopped leaves the frame unfinished and publishes nothing.
    constexpr int lagsBetweenStopChecks = 64;

    d[0] = 0.0f;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        if (tau % lagsBetweenStopChecks == 0 && juce::Thread::currentThreadShouldExit())
            return;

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

    // The spectrum is kept from frame to frame: an attack compares the new
    // note's partials with the frame before it.
    computeSpectrum (x);

    if (attack)
    {
        if (! settling)
        {
            std::copy (history->previous.begin(), history->previous.end(), history->beforeAttack.begin());
            ringingHz = heldHz;
        }

        heldHz = 0.0;
        settling = true;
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

    best = newNoteOverRingingOne (dn, best, tauMin, rate);
    const int searchLag = best;

    if (dipFound)
        best = lowerFundamentalLag (x, dn, best, tauMin, tauMax, rate);

    const float b = dn[best];

    if (best >= tauMax || best < 2 || b > acceptanceThreshold)
    {
        keepSpectrum (false);
        publish (0.0f, clampUnit (1.0f - b));
        return;
    }

    // The dip's minimum, between lags by a parabola through its neighbours.
    const auto frequencyAt = [&] (int lag)
    {
        const float a = dn[lag - 1];
        const float c = dn[lag + 1];
        const float den = a - 2.0f * dn[lag] + c;
        float shift = std::abs (den) > 1.0e-9f ? (a - c) * 0.5f / den : 0.0f;
        shift = juce::jlimit (-1.0f, 1.0f, shift);
        return (float) rate / ((float) lag + shift);
    };

    if (! isEnabled())
    {
        publish (0.0f, 0.0f);
        return;
    }

    const float checked = frequencyAt (best);

    if (checked < (float) lowestPitch || checked > (float) highestPitch)
    {
        keepSpectrum (false);
        publish (0.0f, 0.0f);
        return;
    }

    float shown = checked;
    bool startsTheNote = false;

    if (heldHz > 0.0 && ! settling && searchLag >= 2 && searchLag < tauMax)
    {
        shown = heldNoteReading (frequencyAt (searchLag), checked, rate);
    }
    else if (! attack)
    {
        // The first frame wholly after an attack names the note to hold.
        heldHz = checked;
        settling = false;
        startsTheNote = true;
    }

    keepSpectrum (startsTheNote);

    publish (shown, clampUnit (1.0f - b));
}

//==============================================================================
// A note's attack: the level over the last 2048 samples (longer than the
// lowest period, so a low note's own swing within its period does not count)
// at least four times the level over the 2048 before them, looked at every
// 512 samples across the frame and the end of the one before it.
bool AmbrelPitchAnalyser::followAttacks (const float* x, bool continuesPrevious) noexcept
{
    constexpr int perFrame = envelopeBlocks / 2;
    constexpr int window = 2; // blocks
    constexpr double attackRise = 2.8; // 4.5 dB

    if (continuesPrevious)
        std::copy (blockEnergies.begin() + perFrame, blockEnergies.end(), blockEnergies.begin());
    else
        std::fill (blockEnergies.begin(), blockEnergies.begin() + perFrame, 0.0);

    for (int block = 0; block < perFrame; ++block)
    {
        double sum = 0.0;
        for (int i = juce::jmax (1, block * envelopeBlock); i < (block + 1) * envelopeBlock; ++i)
            sum += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        blockEnergies[(size_t) (perFrame + block)] = sum;
    }

    for (int end = perFrame; end < envelopeBlocks; ++end)
    {
        double now = 0.0, before = 0.0;
        for (int i = 0; i < window; ++i)
        {
            now += blockEnergies[(size_t) (end - i)];
            before += blockEnergies[(size_t) (end - window - i)];
        }

        if (now > attackRise * before)
            return true;
    }

    return false;
}

void AmbrelPitchAnalyser::forgetHeldNote() noexcept
{
    heldHz = 0.0;
    ringingHz = 0.0;
    settling = false;
}

namespace
{
double centsFrom (double frequency, double reference) noexcept { return 1200.0 * std::log2 (frequency / reference); }
} // namespace

// In the middle of a held note, a frame that reads a whole multiple or
// fraction of its frequency (an octave, a twelfth, two octaves) still shows
// the held note: a looped sample repeats over several periods and may hold a
// weak component under the note, and a weak-fundamental string may dip at a
// fraction of its period for a frame. Only the search's own result is carried
// back, so no reading moves further than one multiple from it. The note
// moves to that multiple only when the lower of the two notes says so: when
// it is the new note, its own partials are as strong as a played note's; when
// the held note is the lower one, its own partials are gone.
float AmbrelPitchAnalyser::heldNoteReading (float searchHz, float checkedHz, double rate) noexcept
{
    if (std::abs (centsFrom (checkedHz, heldHz)) < sameNoteCents)
    {
        heldHz = checkedHz;
        return checkedHz;
    }

    double ratio = 0.0;
    for (int q = 1; q <= largestHeldRatio && ratio == 0.0; ++q)
    {
        if (std::abs (centsFrom (searchHz * q, heldHz)) < sameNoteCents)
            ratio = 1.0 / q;
        else if (std::abs (centsFrom (searchHz, heldHz * q)) < sameNoteCents)
            ratio = q;
    }

    if (ratio == 0.0)
    {
        // Another note altogether ends the hold: the next frame names the
        // note to hold, so that one odd frame does not become the note.
        heldHz = 0.0;
        return checkedHz;
    }

    // The note this frame would name instead: what the octave check took, or
    // the search's own reading.
    const auto wholeRatioTo = [this] (double hz)
    {
        const double r = juce::jmax (hz, heldHz) / juce::jmin (hz, heldHz);
        const int k = (int) std::lround (r);
        return k >= 2 && std::abs (centsFrom (r, k)) < sameNoteCents ? k : 0;
    };

    double other = checkedHz;
    int k = wholeRatioTo (other);
    if (k == 0)
    {
        other = searchHz;
        k = wholeRatioTo (other);
    }

    if (k >= 2)
    {
        const bool changed = other < heldHz ? lowerNoteTakesOver (other, k, rate) : lowerNoteHasGone (heldHz, k, rate);
        if (changed)
        {
            heldHz = other;
            return (float) other;
        }
    }

    const auto shown = (float) (searchHz / ratio);
    heldHz = shown;
    return shown;
}

AmbrelPitchAnalyser::PartialPowers AmbrelPitchAnalyser::partialPowers (const float* magnitudes, double lower, int k,
                                                                       double rate) const noexcept
{
    const double spacing = lower / (rate / spectrumSize);
    const int count = juce::jmin (k * evidenceHarmonics, (int) (juce::jmin (evidenceTopHz, 0.45 * rate) / lower));
    PartialPowers powers;

    for (int m = 1; m <= count; ++m)
        (m % k == 0 ? powers.shared : powers.own) += harmonicPower (magnitudes, m * spacing, spacing);

    return powers;
}

// A played note's partials that the note k times higher lacks (its
// fundamental and, for an octave, its odd partials) against those the two
// share: within about 15 dB for a played note, even one whose third partial
// dominates; a loop's component an octave under the note lies about 22 dB
// under. A single frame cannot tell more: a component a twelfth under a note
// at -8 dB, or a string ringing on under another, looks like a played note.
double AmbrelPitchAnalyser::ownShare (const float* magnitudes, double lower, int k, double rate) const noexcept
{
    constexpr double tiny = 1.0e-20;
    const auto powers = partialPowers (magnitudes, lower, k, rate);
    return (powers.own + tiny) / (powers.shared + tiny);
}

// What a single frame cannot tell, time does. A slurred leap down brings the
// lower note's own partials within two frames (from absent to a played
// note's share); a loop's component grows over a second or more. And the
// held note may have been named too high at its attack: then the lower
// note's partials have been there since, and rose with the attack rather
// than ringing on from before it.
bool AmbrelPitchAnalyser::lowerNoteTakesOver (double lower, int k, double rate) const noexcept
{
    const double now = ownShare (spectrum.data(), lower, k, rate);
    if (now < playedNoteShare)
        return false;

    const bool sudden = now > suddenChange * ownShare (history->twoFramesBack.data(), lower, k, rate);
    const bool sinceTheAttack = ownShare (history->noteStart.data(), lower, k, rate) >= playedNoteShare
                             && ! (ringingHz > 0.0 && std::abs (centsFrom (lower, ringingHz)) < sameNoteCents
                                   && ! roseWithAttack (history->noteStart.data(), lower, k, rate));
    return sudden || sinceTheAttack;
}

// The reverse: a slurred leap up leaves nothing of the held note's own
// partials within two frames; a held note named too low never had them.
bool AmbrelPitchAnalyser::lowerNoteHasGone (double lower, int k, double rate) const noexcept
{
    const double now = ownShare (spectrum.data(), lower, k, rate);
    if (now >= playedNoteShare)
        return false;

    return ownShare (history->twoFramesBack.data(), lower, k, rate) > suddenChange * now
        || ownShare (history->noteStart.data(), lower, k, rate) < playedNoteShare;
}

void AmbrelPitchAnalyser::keepSpectrum (bool startsTheNote) noexcept
{
    const auto current = spectrum.begin();
    const auto bins = (std::ptrdiff_t) history->previous.size();

    if (startsTheNote)
        std::copy (current, current + bins, history->noteStart.begin());

    history->twoFramesBack = history->previous;
    std::copy (current, current + bins, history->previous.begin());
}

// Right after an attack the search itself may find the period of the note
// still ringing from before: a note an octave or a twelfth above it shares
// its period with it. When that note's own partials did not rise with the
// attack, the new note is the one whose dip lies at a half or a third of
// that lag (the deeper of the two, if both are clear enough to be read).
int AmbrelPitchAnalyser::newNoteOverRingingOne (const float* dn, int lag, int tauMin, double rate) const noexcept
{
    if (! settling || ringingHz <= 0.0 || lag < 2 || std::abs (centsFrom (rate / lag, ringingHz)) >= sameNoteCents)
        return lag;

    int best = lag;
    for (int k = 2; k <= largestMultiple; ++k)
    {
        const int centre = (int) std::lround ((double) lag / k);
        const int reach = juce::jmax (1, centre / 64);
        const int from = juce::jmax (tauMin, centre - reach);
        const int to = centre + reach;

        if (from >= to || ! isRingingFromBefore (rate / lag, k, rate))
            continue;

        int dip = from;
        for (int tau = from + 1; tau <= to; ++tau)
            if (dn[tau] < dn[dip])
                dip = tau;

        const bool isLocalMinimum = dip > from && dip < to;
        if (isLocalMinimum && dn[dip] <= acceptanceThreshold && (best == lag || dn[dip] < dn[best]))
            best = dip;
    }

    return best;
}

bool AmbrelPitchAnalyser::isRingingFromBefore (double lower, int k, double rate) const noexcept
{
    return settling && ringingHz > 0.0 && std::abs (centsFrom (lower, ringingHz)) < sameNoteCents
        && ! roseWithAttack (spectrum.data(), lower, k, rate);
}

bool AmbrelPitchAnalyser::roseWithAttack (const float* after, double lower, int k, double rate) const noexcept
{
    constexpr double tiny = 1.0e-20;
    const auto now = partialPowers (after, lower, k, rate);
    const auto before = partialPowers (history->beforeAttack.data(), lower, k, rate);
    const double ownRise = (now.own + tiny) / (before.own + tiny);
    const double sharedRise = (now.shared + tiny) / (before.shared + tiny);
    return ownRise * ownRise >= sharedRise;
}

//==============================================================================
// A note whose fundamental is much weaker than its second or third harmonic
// already dips under the threshold at a fraction of its period, which would
// name it an octave or a twelfth too high. Its true period then repeats the
// waveform clearly better at twice or three times that candidate's lag, and
// its fundamental is heard. Measured on sampled guitars from 0.3 s after the
// attack until the release falls under the silence gate: the true period of
// a weak-fundamental low string leaves at most 0.37 of the candidate's
// residual (and at least 0.043 less), while the multiples that a note ringing
// under another reaches, whose fundamental is heard, leave 0.69 of it or more.
int AmbrelPitchAnalyser::lowerFundamentalLag (const float* x, const float* dn, int candidate, int tauMin, int tauMax,
                                              double rate)
{
    const int window = frameLength - tauMax;
    const double candidateResidual = levelFreeResidual (x, candidate, window);
    int best = candidate;
    double bestResidual = candidateResidual;

    // Of twice and three times the lag, the one that repeats the waveform
    // best: a fifth ringing under the note can make twice the lag qualify
    // when three times it is the note's own period.
    for (int k = 2; k <= largestMultiple && k * candidate < tauMax; ++k)
    {
        const int dip = dipNearMultiple (dn, candidate, k, tauMin, tauMax);

        if (dip < 0)
            continue;

        const double residual = levelFreeResidual (x, dip, window);

        if (residual >= candidateResidual * deeperResidualRatio || candidateResidual - residual <= deeperResidualGap
            || residual >= bestResidual)
            continue;

        if (fundamentalIsHeard (rate / dip, k, rate) && ! isRingingFromBefore (rate / dip, k, rate))
        {
            best = dip;
            bestResidual = residual;
        }
    }

    return best;
}

// A deeper dip at k times the lag says only that the waveform repeats there.
// A looped sample repeats at its loop length, and two notes a fourth or fifth
// apart repeat at a common multiple of their periods, without any sound at
// the lower frequency. A low string with a weak fundamental still sounds it:
// the sampled guitars' E2 and D2 hold their fundamental at most 31.6 dB under
// the partials they share with the octave above, while in looped samples and
// under notes ringing under another the lower candidate's fundamental lies
// 44.8 dB or more under them. So the lower candidate is taken when its
// fundamental, which no harmonic of the higher candidate explains, lies less
// than 38 dB under that candidate's harmonics (its first twelve, to 5 kHz).
bool AmbrelPitchAnalyser::fundamentalIsHeard (double lower, int k, double rate) const noexcept
{
    const double binHz = rate / spectrumSize;
    const double spacing = lower / binHz;
    const int count = juce::jmin (k * evidenceHarmonics, (int) (juce::jmin (evidenceTopHz, 0.45 * rate) / lower));
    double shared = 0.0;

    for (int m = k; m <= count; m += k)
        shared += harmonicPower (spectrum.data(), m * spacing, spacing);

    return harmonicPower (spectrum.data(), spacing, spacing) > shared * fundamentalShare;
}

void AmbrelPitchAnalyser::computeSpectrum (const float* x)
{
    for (int i = 0; i < frameLength; ++i)
        spectrum[(size_t) i] = x[i] * spectrumWindow[(size_t) i];

    std::fill (spectrum.begin() + frameLength, spectrum.end(), 0.0f);
    spectrumTransform->performFrequencyOnlyForwardTransform (spectrum.data(), true);
}

// Power of the strongest bin within about 1 % of a partial (overtones run a
// little sharp), never reaching a quarter of the way to the next one.
float AmbrelPitchAnalyser::harmonicPower (const float* magnitudes, double bin, double spacingBins) const noexcept
{
    const double reach = juce::jmin (juce::jmax (1.0, 0.01 * bin), 0.25 * spacingBins);
    const int nearest = juce::jlimit (0, spectrumSize / 2, (int) std::lround (bin));
    const int from = juce::jmin (nearest, juce::jmax (0, (int) std::ceil (bin - reach)));
    const int to = juce::jmax (nearest, juce::jmin (spectrumSize / 2, (int) std::floor (bin + reach)));
    float peak = 0.0f;

    for (int i = from; i <= to; ++i)
        peak = juce::jmax (peak, magnitudes[i]);

    return peak * peak;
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
