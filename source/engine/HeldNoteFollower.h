#pragma once

#include <array>
#include <memory>

namespace juce::dsp { class FFT; }

// Decides which note the tuner shows for a frame, from what the frame's YIN
// search found and the frame's spectrum.
//
// The search may read a whole multiple or fraction of the note: a string
// with a weak fundamental dips first at half or a third of its period, and a
// looped sample or a note ringing under another repeats at a multiple of it.
// - The octave check, on the frame alone: twice or three times the search's
//   lag is taken when the waveform repeats clearly better there and that
//   lower fundamental is heard.
// - The held note: the note named when a note starts is kept while the
//   frame's own evidence says it is still the one sounding. A frame that
//   reads a note k times lower shows the held note unless that lower note's
//   own partials (those the held note lacks) came up as a played note's. A
//   frame that reads the held note shows a note k times higher instead when
//   the held note's partials shared with it rose while its own did not (a
//   note struck over the held one, or swelling in while it decays), or when
//   its own partials fell far beyond the shared ones in the frames after an
//   attack (its string stopped as the new note was struck). The held
//   note is compared with its spectrum when named, the frame before, and the
//   frame before the last attack (a rise of the signal's high-frequency level).
class HeldNoteFollower
{
public:
    static constexpr int frameLength = 4096;

    // One frame's search: its samples, YIN's cumulative-mean-normalised
    // difference (lags 0 .. tauMax), the lag the search took, and whether that
    // lag was a dip under the threshold (only then is the octave check run).
    struct Search
    {
        const float* samples = nullptr;
        const float* normalisedDifference = nullptr;
        int lag = 0;
        int tauMin = 2;
        int tauMax = 0;
        bool dipFound = false;
        double rate = 48000.0;
    };

    HeldNoteFollower();
    ~HeldNoteFollower();

    // The frequency to show for the frame; the search's own reading, a whole
    // multiple or fraction of it, never further than one such step.
    float noteToShow (const Search& search);

    // No note carries on into the next frame (a gap, a frame with no pitch).
    void forget() noexcept;

    double getHeldHz() const noexcept { return heldHz; }

    // The search's reading at a lag: the dip's minimum between lags, by a
    // parabola through its neighbours.
    static float frequencyAtLag (const float* normalisedDifference, int lag, double rate) noexcept;

    static constexpr int spectrumOrder = 13;
    static constexpr int spectrumSize = 1 << spectrumOrder;
    using Magnitudes = std::array<float, spectrumSize / 2 + 1>;

    struct PartialPowers
    {
        double own = 0.0;    // partials of the lower note that the note k times higher lacks
        double shared = 0.0; // partials of both
    };
    static PartialPowers partialPowers (const float* magnitudes, double lower, int k, double rate) noexcept;

private:
    struct PartialRises
    {
        double own = 0.0, shared = 0.0;
    };
    PartialRises risesSince (const float* reference, int k, double rate) const noexcept;

    float chooseNote (const Search& search);
    void computeSpectrum (const float* x);
    int lowerFundamentalLag (const Search& search) const;
    bool fundamentalIsHeard (double lower, int k, double rate) const noexcept;
    bool replacedByMultiple (int k, double rate) const noexcept;
    bool struckOver (int k, double rate, double ownRiseBelow) const noexcept;
    bool fellAwaySinceAttack (int k, double rate) const noexcept;
    int dipAtFraction (const Search& search, int k) const noexcept;
    bool lowerNoteCameUp (double lower, int k, double rate) const noexcept;
    void name (double hz) noexcept;

    std::unique_ptr<juce::dsp::FFT> transform;
    std::array<float, frameLength> window {};
    std::array<float, 2 * spectrumSize> spectrum {};

    double heldHz = 0.0; // 0: none
    int namedFrames = 0; // frames read as the held note since it was named
    // The spectrum of the frame that named the held note (kept off the stack
    // of whoever owns the follower).
    std::unique_ptr<Magnitudes> named;
    std::unique_ptr<Magnitudes> previous;     // the frame before this one
    std::unique_ptr<Magnitudes> beforeAttack; // the frame before the last attack
    std::array<double, 16> blockEnergies {};   // the first difference's, per 512 samples, of this frame and the one before
    int framesSinceAttack = 2;
    double heldBeforeAttack = 0.0; // the note held when that frame was taken; 0: none
    // The lowest share of the own partials of the notes 2, 3 and 4 times
    // under the held one since it was named (power ratios).
    std::array<double, 3> lowestShares {};
};
