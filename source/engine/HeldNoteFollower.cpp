#include "HeldNoteFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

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
constexpr int confirmingFrames = 3;
constexpr int framesAfterAttack = 8;       // about 0.7 s at 48 kHz
constexpr double releasedUnderNewNote = 16.0; // dB
constexpr float acceptanceThreshold = 0.3f; // the search's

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

// A note's attack: the level of the signal's first difference (which stresses
// a pluck's bright onset) over 1024 samples rising by more than 4.5 dB over
// the 1024 before, looked at every 512 samples across this frame and the end
// of the one before. Held notes rise by 3 dB at most, a string struck over
// another by 6 dB or more.
bool findsAttack (const float* x, std::array<double, 16>& blockEnergies) noexcept
{
    constexpr int block = 512;
    constexpr int perFrame = 8;
    constexpr double attackRise = 2.8; // 4.5 dB

    std::copy (blockEnergies.begin() + perFrame, blockEnergies.end(), blockEnergies.begin());

    for (int b = 0; b < perFrame; ++b)
    {
        double sum = 0.0;
        for (int i = juce::jmax (1, b * block); i < (b + 1) * block; ++i)
            sum += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        blockEnergies[(size_t) (perFrame + b)] = sum;
    }

    for (int end = perFrame; end < 2 * perFrame; ++end)
    {
        const double now = blockEnergies[(size_t) end] + blockEnergies[(size_t) end - 1];
        const double before = blockEnergies[(size_t) end - 2] + blockEnergies[(size_t) end - 3];
        if (before > 0.0 && now > attackRise * before)
            return true;
    }

    return false;
}
} // namespace

HeldNoteFollower::HeldNoteFollower()
    : transform (std::make_unique<juce::dsp::FFT> (spectrumOrder)),
      named (std::make_unique<Magnitudes>()),
      previous (std::make_unique<Magnitudes>()),
      beforeAttack (std::make_unique<Magnitudes>())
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

void HeldNoteFollower::forget() noexcept
{
    heldHz = 0.0;
    std::fill (previous->begin(), previous->end(), 0.0f);
    std::fill (blockEnergies.begin(), blockEnergies.end(), 0.0);
    framesSinceAttack = 2;
    heldBeforeAttack = 0.0;
}

void HeldNoteFollower::name (double hz) noexcept
{
    heldHz = hz;
    namedFrames = 1;
    lowestShares.fill (1.0e300);
    std::copy (spectrum.begin(), spectrum.begin() + (std::ptrdiff_t) named->size(), named->begin());
}

float HeldNoteFollower::noteToShow (const Search& search)
{
    const bool attack = findsAttack (search.samples, blockEnergies);

    // The spectrum before an attack stays the reference until the frames
    // after it have been read.
    if (attack && framesSinceAttack > 1)
    {
        std::copy (previous->begin(), previous->end(), beforeAttack->begin());
        heldBeforeAttack = heldHz;
    }
    framesSinceAttack = attack ? 0 : framesSinceAttack + 1;

    const float shown = chooseNote (search);
    std::copy (spectrum.begin(), spectrum.begin() + (std::ptrdiff_t) previous->size(), previous->begin());

    // How far the held note's lower octave, twelfth and double octave have
    // fallen since it was named: a string ringing on under it decays.
    for (int k = 2; k <= largestHeldRatio && heldHz > 0.0; ++k)
    {
        auto& lowest = lowestShares[(size_t) (k - 2)];
        lowest = juce::jmin (lowest, ownShare (partialPowers (spectrum.data(), heldHz / k, k, search.rate)));
    }

    return shown;
}

float HeldNoteFollower::chooseNote (const Search& search)
{
    const double rate = search.rate;
    computeSpectrum (search.samples);

    const float searchHz = frequencyAtLag (search.normalisedDifference, search.lag, rate);
    const int checkedLag = search.dipFound ? lowerFundamentalLag (search) : search.lag;
    const float frameHz = checkedLag == search.lag ? searchHz : frequencyAtLag (search.normalisedDifference, checkedLag, rate);

    if (heldHz <= 0.0)
    {
        name (frameHz);
        return frameHz;
    }

    if (sameNote (frameHz, heldHz))
    {
        // The held note, unless a note k times higher has taken its place:
        // read by the search itself, or, after an attack, by the dip at a
        // k-th of the held note's period when the search still reads that.
        for (int k = 2; k <= largestMultiple; ++k)
        {
            float upper = 0.0f;
            if (sameNote (searchHz, frameHz * (float) k) && replacedByMultiple (k, rate))
                upper = searchHz;
            else if (sameNote (searchHz, frameHz)
                     && ((framesSinceAttack == 1 && struckOver (k, rate, 0.0))
                         || (framesSinceAttack <= framesAfterAttack && fellAwaySinceAttack (k, rate))))
                if (const int dip = dipAtFraction (search, k); dip > 0)
                    upper = frequencyAtLag (search.normalisedDifference, dip, rate);

            if (upper > 0.0f)
            {
                name (upper);
                namedFrames = confirmingFrames; // named on the evidence, not at an attack
                return upper;
            }
        }

        // Or a note k times lower, whose own partials came up as a played
        // note's, though the octave check did not take its period. Not in
        // the frame of an attack, whose noise fills every partial's bin.
        for (int k = 2; k <= largestMultiple && namedFrames >= confirmingFrames && framesSinceAttack > 0; ++k)
        {
            const int dip = dipNearMultiple (search.normalisedDifference, search.lag, k, search.tauMin, search.tauMax);
            if (dip > 0 && search.normalisedDifference[dip] <= acceptanceThreshold && sameNote (rate / dip, frameHz / k)
                && lowerNoteCameUp (frameHz / k, k, rate))
            {
                const float lower = frequencyAtLag (search.normalisedDifference, dip, rate);
                name (lower);
                namedFrames = confirmingFrames;
                return lower;
            }
        }

        // The frame that names a note may hold its attack: the next one
        // gives the level its partials are held at.
        if (namedFrames++ == 1)
            std::copy (spectrum.begin(), spectrum.begin() + (std::ptrdiff_t) named->size(), named->begin());

        heldHz = frameHz;
        return frameHz;
    }

    const int k = wholeRatio (frameHz, heldHz, largestHeldRatio);

    // A note is followed once frames have read it as itself; a name given
    // at an attack is taken back by the frames after it.
    const bool confirmed = namedFrames >= confirmingFrames;

    // A higher multiple: the frame's own reading, the held note staying
    // named; unless it was struck over the held note, which its own partials
    // show in the frame after the attack.
    if (confirmed && k != 0 && frameHz > heldHz)
    {
        if (k <= largestMultiple && framesSinceAttack == 1 && struckOver (k, rate, 1.0))
        {
            name (frameHz);
            namedFrames = confirmingFrames;
        }
        return frameHz;
    }

    // A lower fraction: the lower note must have come up as a played note.
    if (confirmed && k != 0 && ! lowerNoteCameUp (frameHz, k, rate))
        return frameHz * (float) k;

    name (frameHz);
    return frameHz;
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

// How far (in dB) the held note's own partials and those it shares with the
// note k times higher rose from an earlier spectrum to this frame's.
HeldNoteFollower::PartialRises HeldNoteFollower::risesSince (const float* reference, int k, double rate) const noexcept
{
    const auto now = partialPowers (spectrum.data(), heldHz, k, rate);
    const auto then = partialPowers (reference, heldHz, k, rate);
    return { decibels ((now.own + tiny) / (then.own + tiny)), decibels ((now.shared + tiny) / (then.shared + tiny)) };
}

// A new note k times higher, struck over the held one or swelling in while it
// decays: the held note's partials that it shares (its k-th, 2k-th, ...) rose
// by more than 3 dB, and by 6 dB more than its own partials since the frame
// before, or by 10 dB more since it was named; or they rose with an attack
// that its own partials did not follow, as the frame after the attack shows
// (the attack's own frame mixes the sound before and after it, and there a
// string struck again can seem to lose its own partials).
bool HeldNoteFollower::replacedByMultiple (int k, double rate) const noexcept
{
    const auto rose = [&] (const float* reference, double sharedOverOwn)
    {
        const auto rise = risesSince (reference, k, rate);
        return rise.shared > 3.0 && rise.shared - rise.own > sharedOverOwn;
    };

    return rose (previous->data(), 6.0) || rose (named->data(), 10.0) || (framesSinceAttack == 1 && struckOver (k, rate, 1.0))
        || (framesSinceAttack <= framesAfterAttack && fellAwaySinceAttack (k, rate));
}

// Damped or let go as the note k times higher was struck: since the frame
// before that attack, the held note's own partials fell by 16 dB or more
// beyond the partials it shares with the new note. A held string struck
// again, picked in tremolo or bent keeps them within 12.5 dB of the shared
// ones in the frames after an attack; a string released under a new note
// loses 19 dB or more of them by the time the search reads the new note.
bool HeldNoteFollower::fellAwaySinceAttack (int k, double rate) const noexcept
{
    // Only a note that was sounding before the attack can have been let go
    // at it.
    if (! sameNote (heldBeforeAttack, heldHz))
        return false;

    const auto rise = risesSince (beforeAttack->data(), k, rate);
    return rise.shared - rise.own > releasedUnderNewNote;
}

// Struck over the held note: from the frame before the attack, the held
// note's own partials did not rise (by the given dB or more), nor by half as
// much (in dB) as those it shares with the note k times higher. Where the
// search itself still reads the held note, they must not have risen at all.
bool HeldNoteFollower::struckOver (int k, double rate, double ownRiseBelow) const noexcept
{
    const auto rise = risesSince (beforeAttack->data(), k, rate);
    return rise.own < ownRiseBelow && 2.0 * rise.own < rise.shared;
}

// The dip of the difference function at a k-th of the search's lag, when
// it is clear enough to be read.
int HeldNoteFollower::dipAtFraction (const Search& search, int k) const noexcept
{
    const float* dn = search.normalisedDifference;
    const int centre = (int) std::lround ((double) search.lag / k);
    const int reach = juce::jmax (1, centre / 64);
    const int from = juce::jmax (search.tauMin, centre - reach);
    const int to = juce::jmin (search.tauMax - 1, centre + reach);

    if (from >= to)
        return -1;

    int dip = from;
    for (int tau = from + 1; tau <= to; ++tau)
        if (dn[tau] < dn[dip])
            dip = tau;

    return dip > from && dip < to && dn[dip] <= acceptanceThreshold ? dip : -1;
}

// A frame reading the note k times under the held one: that note's own
// partials (those the held note lacks) came up as a played note's, within
// 10 dB of the partials the two share, and 6 dB or more over the lowest share
// they had since the held note was named. A looped sample's component under
// the note stays 13 dB or more under; a string ringing on from before the
// held note only falls, until it is struck again.
bool HeldNoteFollower::lowerNoteCameUp (double lower, int k, double rate) const noexcept
{
    const double share = decibels (ownShare (partialPowers (spectrum.data(), lower, k, rate)));
    const double lowest = lowestShares[(size_t) (k - 2)];
    return share > -10.0 && share - decibels (lowest) > 6.0;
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
