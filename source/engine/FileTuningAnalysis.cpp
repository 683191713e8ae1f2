/*
 * Estimates how far a song's tuning lies from A440 equal temperament, measured in cents.
 * Twenty-four FFT frames are spread across the file, and each one is mixed to mono and has its
 * mean removed before a Hann window is applied. In every frame, the strongest spectral peaks
 * between 55 Hz and 2 kHz each add their deviation from the nearest semitone to a circular mean,
 * weighted by the square root of their magnitude. The mean's direction gives the detected cents,
 * the speed that corrects them and a pitch suggestion. Its length relative to the total weight
 * decides both failure and the confidence label.
 */
#include "PluginProcessor.h"
#include "AudioFileOpening.h"
#include "platform/CompressedAudioFormats.h"
#include "platform/ThreadStopping.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr int fftOrder = 14;
// 16384 samples per frame, so a file needs at least 32768 samples.
constexpr int fftSize = 1 << fftOrder;
constexpr juce::int64 minimumLength = 2 * fftSize;
constexpr int numFrames = 24;
constexpr double lowestFrequency = 55.0;
constexpr double highestFrequency = 2000.0;
// Keeps b + 1 below bin 8192, the last magnitude the half spectrum holds.
constexpr int highestBin = 8190;
// A peak must exceed 8 % of the frame's largest magnitude within the band.
constexpr float peakThreshold = 0.08f;
constexpr size_t peaksPerFrame = 12;
constexpr float logFloor = 1.0e-9f;
// Coherence below 0.1 is a failure; from 0.24 it counts as Medium, and from 0.45 as High.
constexpr double coherenceFailure = 0.1;
constexpr double coherenceMedium = 0.24;
constexpr double coherenceHigh = 0.45;

using Result = CantrelPlayerAudioProcessor::FileTuningResult;

// A result that carries only the message; every other field is left at the result type's defaults.
Result failure (const char* message)
{
    Result result;
    result.message = message;
    return result;
}

// Running sums of the circular mean: one full turn per semitone, so that
// +50 and -50 cents land on the same point.
struct CircularSum
{
    double x = 0.0, y = 0.0, weight = 0.0;

    void add (double cents, double w)
    {
        // One turn per 100 cents: 25 cents maps to a quarter turn, and both +50 and -50 map to
        // half a turn.
        const double angle = cents * juce::MathConstants<double>::twoPi / 100.0;
        y += std::sin (angle) * w;
        x += std::cos (angle) * w;
        weight += w;
    }
};

// Finds the strongest spectral peaks of one magnitude spectrum within
// [low, high] and adds each one's deviation from the nearest note.
void addFramePeaks (const float* m, int low, int high, double rate,
                    std::vector<std::pair<float, int>>& peaks, CircularSum& sum)
{
    if (low > high)
        return;

    float mx = 0.0f;
    for (int b = low; b <= high; ++b)
        mx = juce::jmax (mx, m[b]);

    // A silent or non-finite frame adds nothing.
    if (! (mx > 0.0f) || ! std::isfinite (mx))
        return;

    const float threshold = mx * peakThreshold;

    peaks.clear();
    // On a flat top of two equal bins, only the left one counts: it is higher than its left
    // neighbour and equal to its right. The lowest bin is at least 2, so m[b - 1] is always in
    // range.
    for (int b = low; b <= high; ++b)
        if (m[b] > threshold && m[b] > m[b - 1] && m[b] >= m[b + 1])
            peaks.emplace_back (m[b], b);

    std::sort (peaks.begin(), peaks.end(),
               [] (const auto& p, const auto& q) { return p.first > q.first; });

    if (peaks.size() > peaksPerFrame)
        peaks.resize (peaksPerFrame);

    for (const auto& [magnitude, bin] : peaks)
    {
        // Log-parabolic interpolation around the peak bin.
        const float a = std::log (m[bin - 1] + logFloor);
        const float c0 = std::log (m[bin] + logFloor);
        const float c = std::log (m[bin + 1] + logFloor);
        const float den = a - 2.0f * c0 + c;
        // Fits a parabola through the log magnitudes of the three bins; the vertex is capped at
        // half a bin either way.
        float offset = std::abs (den) > 1.0e-6f ? 0.5f * (a - c) / den : 0.0f;
        offset = juce::jlimit (-0.5f, 0.5f, offset);

        // Example: bin 100 at 48 kHz is 100 * 48000 / 16384, about 293 Hz.
        const double frequency = (bin + offset) * rate / fftSize;

        if (! (frequency > 0.0) || ! std::isfinite (frequency))
            continue;

        const double note = 69.0 + 12.0 * std::log2 (frequency / 440.0);
        // Deviation from the nearest equal-tempered note, between -50 and 50 cents. Example: 446
        // Hz lies about 23.5 cents sharp of A4.
        const double cents = (note - std::round (note)) * 100.0;
        sum.add (cents, std::sqrt ((double) magnitude));
    }
}
} // namespace

CantrelPlayerAudioProcessor::FileTuningResult CantrelPlayerAudioProcessor::analyseFileTuning (const juce::File& file)
{
    static constexpr const char* unreadable = "The selected file could not be analysed.";
    static constexpr const char* noPitch = "No stable musical pitch was found.";
    static constexpr const char* incoherent = "The song did not contain a stable enough tuning reference.";

    juce::AudioFormatManager formats;
    registerCantrelPlayerAudioFormats (formats);

    auto reader = createReaderForRegularFile (formats, file);

    // Non-finite rates are refused with the non-positive ones: no bin can be
    // derived from them.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate)
        || reader->lengthInSamples < minimumLength)
        return failure (unreadable);

    const double rate = reader->sampleRate;
    // Frames start anywhere in [0, span], so each frame's fftSize samples end inside the file.
    const juce::int64 span = reader->lengthInSamples - fftSize;

    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
    juce::dsp::FFT fft (fftOrder);
    // Twice the frame length, because the frequency-only transform works in place over 2 * fftSize
    // floats.
    std::vector<float> work ((size_t) (2 * fftSize), 0.0f);
    juce::AudioBuffer<float> readBuffer (2, fftSize);
    std::vector<std::pair<float, int>> peaks;
    peaks.reserve ((size_t) fftSize / 2);

    // Band edges in bins: at 48 kHz, 55 Hz maps to bin 19 and 2 kHz to bin 683. The lower edge is
    // never below 2, which keeps m[b - 1] valid.
    const int low = juce::jmax (2, juce::roundToInt (lowestFrequency * fftSize / rate));
    const int high = juce::jmin (highestBin, juce::roundToInt (juce::jmin (highestFrequency * fftSize / rate, 1.0e9)));

    CircularSum sum;

    for (int k = 0; k < numFrames; ++k)
    {
        // The editor's pool asks its running job to stop when the editor
        // closes; a slow file then ends between frames instead of holding the
        // closing editor up.
        if (ThreadStopping::currentWorkShouldStop())
            return failure (unreadable);

        readBuffer.clear();
        // Each frame starts at the middle of one of 24 equal slices of the span: frame 0 at span /
        // 48.
        const auto start = (juce::int64) ((k + 0.5) / numFrames * (double) span);
        reader->read (&readBuffer, 0, fftSize, start, true, true);

        std::fill (work.begin(), work.end(), 0.0f);

        const float* left = readBuffer.getReadPointer (0);
        const float* right = readBuffer.getReadPointer (1);
        float total = 0.0f;

        for (int i = 0; i < fftSize; ++i)
        {
            work[(size_t) i] = (left[i] + right[i]) * 0.5f;
            total += work[(size_t) i];
        }

        // Removes the DC offset before windowing, so it cannot leak into the low bins.
        const float mean = total * (1.0f / fftSize);
        for (int i = 0; i < fftSize; ++i)
            work[(size_t) i] -= mean;

        window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        addFramePeaks (work.data(), low, high, rate, peaks, sum);
    }

    if (sum.weight <= 0.0)
        return failure (noPitch);

    // The length of the weighted mean vector: 1 when every peak has the same deviation, near 0
    // when the deviations are spread evenly around the circle.
    const double coherence = std::sqrt (sum.x * sum.x + sum.y * sum.y) / sum.weight;

    // Written as a negated comparison, so a NaN coherence also fails.
    if (! (coherence >= coherenceFailure))
        return failure (incoherent);

    Result result;
    result.success = true;
    // atan2 keeps the direction between -50 and +50 cents.
    result.detectedCents = (float) (std::atan2 (sum.y, sum.x) * 100.0 / juce::MathConstants<double>::twoPi);
    // Example: 20 cents sharp gives 100 * 2^(-20/1200), about 98.85 % speed.
    result.tunedSpeed = juce::jlimit (50.0f, 125.0f, 100.0f * std::pow (2.0f, -result.detectedCents / 1200.0f));
    // With at most 50 cents detected, the suggestion comes out as -1, 0 or 1.
    result.suggestedPitch = juce::jlimit (-12, 12, juce::roundToInt (-result.detectedCents / 100.0f));
    result.confidence = coherence >= coherenceHigh ? "High" : coherence >= coherenceMedium ? "Medium" : "Low";
    return result;
}
