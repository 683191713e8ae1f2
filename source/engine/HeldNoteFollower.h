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
// Two rules, both judged on the current frame alone:
// - the octave check: twice or three times the search's lag is taken when
//   the waveform repeats clearly better there and that lower fundamental is
//   heard in the spectrum;
// - the held note: once a note is named, a frame that reads a whole multiple
//   or fraction of it still shows it while its partials are there as they
//   were when it was named. Held as the lower note, its own partials (those
//   the higher reading lacks) keep their share of the shared ones; held as
//   the higher note, the lower reading's own partials have not come up as a
//   played note's, or the held note's partials still lie at their named
//   level. A note that has decayed under a new one, or has been replaced by
//   another, loses that evidence and is let go.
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
    void forget() noexcept { heldHz = 0.0; }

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
    void computeSpectrum (const float* x);
    int lowerFundamentalLag (const Search& search) const;
    bool fundamentalIsHeard (double lower, int k, double rate) const noexcept;
    bool heldLowerNoteStays (int k, double rate) const noexcept;
    bool heldUpperNoteStays (double lower, int k, double rate) const noexcept;
    void name (double hz) noexcept;

    std::unique_ptr<juce::dsp::FFT> transform;
    std::array<float, frameLength> window {};
    std::array<float, 2 * spectrumSize> spectrum {};

    double heldHz = 0.0; // 0: none
    // The spectrum of the frame that named the held note (kept off the stack
    // of whoever owns the follower).
    std::unique_ptr<Magnitudes> named;
};
