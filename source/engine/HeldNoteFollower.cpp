#include "HeldNoteFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int largestMultiple = 3;     // octave check: twice or three times the lag
constexpr int largestHeldRatio = 4;    // held note: up to two octaves
constexpr int evidenceHarmonics = 12;  // of the higher candidate
constexpr double evidenceTopHz = 5000.0;
constexpr double fundamentalShare = 1.585e-4; // -38 dB
constexpr double deeperResidualRatio = 0.5;
constexpr double deeperResidualGap = 0.02;
constexpr double sameNoteCents = 50.0;
constexpr double tiny = 1.0e-20;

double decibels (double powerRatio) { return 10.0 * std::log10 (juce::jmax (powerRatio, tiny)); }

double centsFrom (double frequency, double reference) noexcept { return 1200.0 * std::log2 (frequency / reference); }

bool sameNote (double a, double b) noexcept { return a > 0.0 && b > 0.0 && std::abs (centsFrom (a, b)) < sameNoteCents; }

// k when the higher of the two lies k times over the lower (2 .. largest), else 0.
int wholeRatio (double a, double b, int largest) noexcept
{
    const double r = juce::jmax (a, b) / juce::jmin (a, b);
    const int k = (int) std::lround (r);
    return k >= 2 && k <= largest && std::abs (centsFrom (r, k)) < sameNoteCents ? k : 0;
}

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

// Power of the strongest bin within about 1 % of a partial (overtones run a
// little sharp), never reaching a quarter of the way to the next one.
double harmonicPower (const float* magnitudes, double bin, double spacingBins) noexcept
{
    constexpr int lastBin = HeldNoteFollower::spectrumSize / 2;
    const double reach = juce::jmin (juce::jmax (1.0, 0.01 * bin), 0.25 * spacingBins);
    const int nearest = juce::jlimit (0, lastBin, (int) std::lround (bin));
    const int from = juce::jmin (nearest, juce::jmax (0, (int) std::ceil (bin - reach)));
    const int to = juce::jmax (nearest, juce::jmin (lastBin, (int) std::floor (bin + reach)));
    float peak = 0.0f;

    for (int i = from; i <= to; ++i)
        peak = juce::jmax (peak, magnitudes[i]);

    return (double) peak * peak;
}

double ownShare (const HeldNoteFollower::PartialPowers& p) { return (p.own + tiny) / (p.shared + tiny); }

bool tracing() { static const bool on = std::getenv ("CANTREL_TRACE_FOLLOWER") != nullptr; return on; }
} // namespace

HeldNoteFollower::HeldNoteFollower()
    : transform (std::make_unique<juce::dsp::FFT> (spectrumOrder)), named (std::make_unique<Magnitudes>())
{
    for (int i = 0; i < frameLength; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (frameLength - 1)));
}

HeldNoteFollower::~HeldNoteFollower() = default;

float HeldNoteFollower::frequencyAtLag (const float* dn, int lag, double rate) noexcept
{
    const float a = dn[lag - 1];
    const float c = dn[lag + 1];
    const float den = a - 2.0f * dn[lag] + c;
    float shift = std::abs (den) > 1.0e-9f ? (a - c) * 0.5f / den : 0.0f;
    shift = juce::jlimit (-1.0f, 1.0f, shift);
    return (float) rate / ((float) lag + shift);
}

void HeldNoteFollower::computeSpectrum (const float* x)
{
    for (int i = 0; i < frameLength; ++i)
        spectrum[(size_t) i] = x[i] * window[(size_t) i];

    std::fill (spectrum.begin() + frameLength, spectrum.end(), 0.0f);
    transform->performFrequencyOnlyForwardTransform (spectrum.data(), true);
}

void HeldNoteFollower::name (double hz) noexcept
{
    heldHz = hz;
    std::copy (spectrum.begin(), spectrum.begin() + (std::ptrdiff_t) named->size(), named->begin());
}

float HeldNoteFollower::noteToShow (const Search& search)
{
    const double rate = search.rate;
    computeSpectrum (search.samples);

    const float searchHz = frequencyAtLag (search.normalisedDifference, search.lag, rate);
    const int checkedLag = search.dipFound ? lowerFundamentalLag (search) : search.lag;
    const float frameHz = checkedLag == search.lag ? searchHz : frequencyAtLag (search.normalisedDifference, checkedLag, rate);

    const auto shows = [this] (float hz, bool names)
    {
        if (names)
            name (hz);
        return hz;
    };

    if (heldHz <= 0.0)
        return shows (frameHz, true);

    if (sameNote (frameHz, heldHz))
    {
        // Taken by the octave check: the held note must still be the one
        // sounding under the search's higher reading.
        const int k = frameHz < searchHz ? wholeRatio (searchHz, heldHz, largestMultiple) : 0;
        if (k == 0 || heldLowerNoteStays (k, rate))
        {
            heldHz = frameHz;
            return frameHz;
        }

        return shows (searchHz, true);
    }

    const int k = wholeRatio (frameHz, heldHz, largestHeldRatio);

    if (k == 0)
        return shows (frameHz, true);

    if (frameHz > heldHz)
        return heldLowerNoteStays (k, rate) ? frameHz / (float) k : shows (frameHz, true);

    return heldUpperNoteStays (frameHz, k, rate) ? frameHz * (float) k : shows (frameHz, true);
}

HeldNoteFollower::PartialPowers HeldNoteFollower::partialPowers (const float* magnitudes, double lower, int k,
                                                                 double rate) noexcept
{
    const double spacing = lower / (rate / spectrumSize);
    const int count = juce::jmin (k * evidenceHarmonics, (int) (juce::jmin (evidenceTopHz, 0.45 * rate) / lower));
    PartialPowers powers;

    for (int m = 1; m <= count; ++m)
        (m % k == 0 ? powers.shared : powers.own) += harmonicPower (magnitudes, m * spacing, spacing);

    return powers;
}

// Held as the lower note while the search reads k times higher: its own
// partials keep their share of the shared ones. A string left ringing under
// a new note an octave up, or a voice gliding up, loses that share.
bool HeldNoteFollower::heldLowerNoteStays (int k, double rate) const noexcept
{
    const auto now = partialPowers (spectrum.data(), heldHz, k, rate);
    const auto then = partialPowers (named->data(), heldHz, k, rate);
    const double change = decibels (ownShare (now) / ownShare (then));

    if (tracing())
        std::fprintf (stderr, "  lower held %.1f k=%d own share now %.1f then %.1f change %.1f\n", heldHz, k,
                      decibels (ownShare (now)), decibels (ownShare (then)), change);

    return change > -10.0;
}

// Held as the higher note while the frame reads the note k times lower: that
// lower note's own partials must have come up as a played note's, and the
// held note's partials left the level they had when it was named.
bool HeldNoteFollower::heldUpperNoteStays (double lower, int k, double rate) const noexcept
{
    const auto now = partialPowers (spectrum.data(), lower, k, rate);
    const auto then = partialPowers (named->data(), lower, k, rate);
    const double share = decibels (ownShare (now));
    const double rise = share - decibels (ownShare (then));
    const double heldChange = decibels ((now.shared + tiny) / (then.shared + tiny));

    if (tracing())
        std::fprintf (stderr, "  upper held %.1f lower %.1f k=%d own share now %.1f rise %.1f held change %.1f\n", heldHz,
                      lower, k, share, rise, heldChange);

    return ! (share > -15.0 && rise > 10.0 && std::abs (heldChange) > 3.0);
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
int HeldNoteFollower::lowerFundamentalLag (const Search& search) const
{
    const int candidate = search.lag;
    const int compared = frameLength - search.tauMax;
    const double candidateResidual = levelFreeResidual (search.samples, candidate, compared);
    int best = candidate;
    double bestResidual = candidateResidual;

    // Of twice and three times the lag, the one that repeats the waveform
    // best: a fifth ringing under the note can make twice the lag qualify
    // when three times it is the note's own period.
    for (int k = 2; k <= largestMultiple && k * candidate < search.tauMax; ++k)
    {
        const int dip = dipNearMultiple (search.normalisedDifference, candidate, k, search.tauMin, search.tauMax);

        if (dip < 0)
            continue;

        const double residual = levelFreeResidual (search.samples, dip, compared);

        if (residual >= candidateResidual * deeperResidualRatio || candidateResidual - residual <= deeperResidualGap
            || residual >= bestResidual)
            continue;

        if (fundamentalIsHeard (search.rate / dip, k, search.rate))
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
bool HeldNoteFollower::fundamentalIsHeard (double lower, int k, double rate) const noexcept
{
    const double spacing = lower / (rate / spectrumSize);
    const int count = juce::jmin (k * evidenceHarmonics, (int) (juce::jmin (evidenceTopHz, 0.45 * rate) / lower));
    double shared = 0.0;

    for (int m = k; m <= count; m += k)
        shared += harmonicPower (spectrum.data(), m * spacing, spacing);

    return harmonicPower (spectrum.data(), spacing, spacing) > shared * fundamentalShare;
}
