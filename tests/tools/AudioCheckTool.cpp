// Measures what the application played, for the whole-application tests.
//
//   cantrel_audio_check match SONG RECORDING
//       finds stretches of the recording in the song; prints the median
//       correlation and gain, and how many stretches matched poorly
//   cantrel_audio_check pitch RECORDING START_S LENGTH_S
//       prints the dominant frequency (Hz) of that stretch
//   cantrel_audio_check onsets RECORDING
//       prints the times where the level rises, and the mean spacing
//   cantrel_audio_check locate SONG RECORDING
//       prints, for every 0.1 s of the recording, where in the song it comes from
//
// Both files must have the same sample rate (the tests convert with sox).
// Every value is printed as key=value on its own line.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
struct MonoAudio
{
    std::vector<float> samples;
    double sampleRate = 0.0;
};

bool readMono (const juce::String& path, MonoAudio& out)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    out.sampleRate = reader->sampleRate;
    out.samples.assign ((size_t) length, 0.0f);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            out.samples[(size_t) i] += buffer.getSample (channel, i) / (float) buffer.getNumChannels();

    return true;
}

// Cross-correlation of a short excerpt against a long signal through one FFT
// size; returns the lag (into `longSignal`) with the highest normalised match.
struct Match
{
    int lag = -1;
    double correlation = 0.0;
    double gain = 0.0;
};

double dot (const float* a, const float* b, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) a[i] * (double) b[i];
    return sum;
}

Match findExcerpt (const std::vector<float>& longSignal, const float* excerpt, size_t excerptLength)
{
    Match best;

    if (excerptLength == 0 || longSignal.size() < excerptLength)
        return best;

    int order = 1;
    while ((size_t) (1 << order) < longSignal.size() + excerptLength)
        ++order;

    const auto size = (size_t) 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<juce::dsp::Complex<float>> a (size), b (size), fa (size), fb (size);

    for (size_t i = 0; i < longSignal.size(); ++i)
        a[i] = { longSignal[i], 0.0f };
    for (size_t i = 0; i < excerptLength; ++i)
        b[i] = { excerpt[i], 0.0f };

    fft.perform (a.data(), fa.data(), false);
    fft.perform (b.data(), fb.data(), false);

    for (size_t i = 0; i < size; ++i)
        fa[i] *= std::conj (fb[i]);

    fft.perform (fa.data(), a.data(), true);

    // Running energy of the long signal under the excerpt, for normalising.
    const auto excerptEnergy = dot (excerpt, excerpt, excerptLength);
    std::vector<double> prefix (longSignal.size() + 1, 0.0);
    for (size_t i = 0; i < longSignal.size(); ++i)
        prefix[i + 1] = prefix[i] + (double) longSignal[i] * (double) longSignal[i];

    for (size_t lag = 0; lag + excerptLength <= longSignal.size(); ++lag)
    {
        const auto energy = prefix[lag + excerptLength] - prefix[lag];
        if (energy <= 0.0 || excerptEnergy <= 0.0)
            continue;

        const auto value = (double) a[lag].real() / std::sqrt (energy * excerptEnergy);
        if (value > best.correlation)
        {
            best.correlation = value;
            best.lag = (int) lag;
        }
    }

    if (best.lag >= 0)
    {
        // Exact figures at the best lag (the FFT result is single precision).
        const auto* segment = longSignal.data() + best.lag;
        const auto cross = dot (segment, excerpt, excerptLength);
        const auto energy = dot (segment, segment, excerptLength);
        best.correlation = cross / std::sqrt (energy * excerptEnergy);
        best.gain = cross / energy; // excerpt ≈ gain * segment
    }

    return best;
}

// First sample whose 10 ms level exceeds a tenth of the loudest 10 ms.
size_t firstSoundingSample (const std::vector<float>& samples, double sampleRate)
{
    const auto hop = (size_t) (sampleRate * 0.01);
    double loudest = 0.0;
    std::vector<double> levels;

    for (size_t start = 0; start + hop <= samples.size(); start += hop)
    {
        const auto level = std::sqrt (dot (samples.data() + start, samples.data() + start, hop) / (double) hop);
        levels.push_back (level);
        loudest = std::max (loudest, level);
    }

    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > loudest * 0.1)
            return i * hop;

    return samples.size();
}

// The song read between samples (windowed sinc), for fractional lags: the
// sound server's resamplers delay the output by a fraction of a sample.
std::vector<float> shiftedSegment (const std::vector<float>& signal, int lag, double fraction, size_t length)
{
    constexpr int halfTaps = 16;
    std::vector<float> out (length, 0.0f);

    for (size_t i = 0; i < length; ++i)
    {
        const auto centre = (double) lag + (double) i + fraction;
        const auto base = (int) std::floor (centre);
        double sum = 0.0;

        for (int k = base - halfTaps + 1; k <= base + halfTaps; ++k)
        {
            if (k < 0 || (size_t) k >= signal.size())
                continue;
            const auto d = centre - (double) k;
            const auto sinc = std::abs (d) < 1.0e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * d) / (juce::MathConstants<double>::pi * d);
            const auto window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * d / halfTaps);
            sum += signal[(size_t) k] * sinc * window;
        }

        out[i] = (float) sum;
    }

    return out;
}

// Finds one stretch of the recording in the song, to a fraction of a sample:
// the sound server's resamplers delay the output by part of a sample.
Match matchStretch (const MonoAudio& song, const float* excerpt, size_t length)
{
    auto found = findExcerpt (song.samples, excerpt, length);
    const auto excerptEnergy = dot (excerpt, excerpt, length);

    for (double fraction = -0.5; fraction <= 0.5 && found.lag >= 0; fraction += 0.05)
    {
        const auto segment = shiftedSegment (song.samples, found.lag, fraction, length);
        const auto cross = dot (segment.data(), excerpt, length);
        const auto energy = dot (segment.data(), segment.data(), length);
        const auto correlation = cross / std::sqrt (energy * excerptEnergy);

        if (correlation > found.correlation)
        {
            found.correlation = correlation;
            found.gain = cross / energy;
        }
    }

    return found;
}

// Eight quarter-second stretches from half a second after the sound starts,
// each found in the song on its own, so that one gap in the stream (a late
// audio block) spoils one stretch, not the verdict. Prints the median.
int match (const MonoAudio& song, const MonoAudio& recording)
{
    const auto first = firstSoundingSample (recording.samples, recording.sampleRate) + (size_t) (recording.sampleRate * 0.5);
    const auto length = (size_t) (recording.sampleRate * 0.25);
    std::vector<double> correlations, gains;

    for (size_t start = first; start + length <= recording.samples.size() && correlations.size() < 8; start += length)
    {
        const auto found = matchStretch (song, recording.samples.data() + start, length);
        correlations.push_back (found.correlation);
        gains.push_back (found.gain);
    }

    if (correlations.size() < 4)
    {
        std::cout << "error=recording holds less than 1.5 s of sound\n";
        return 1;
    }

    const auto poor = std::count_if (correlations.begin(), correlations.end(), [] (double c) { return c < 0.99; });
    std::sort (correlations.begin(), correlations.end());
    std::sort (gains.begin(), gains.end());

    std::cout << "correlation=" << correlations[correlations.size() / 2] << "\n"
              << "worst_correlation=" << correlations.front() << "\n"
              << "stretches=" << correlations.size() << "\n"
              << "poor_stretches=" << poor << "\n"
              << "gain_db=" << juce::Decibels::gainToDecibels (gains[gains.size() / 2], -200.0) << "\n";
    return 0;
}

// Magnitude of the Hann-windowed spectrum at one frequency.
double magnitudeAt (const float* x, size_t n, double sampleRate, double frequency)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1));
        re += window * x[i] * std::cos (w * (double) i);
        im -= window * x[i] * std::sin (w * (double) i);
    }

    return std::hypot (re, im);
}

int pitch (const MonoAudio& recording, double startSeconds, double lengthSeconds)
{
    const auto start = (size_t) (startSeconds * recording.sampleRate);
    const auto n = (size_t) (lengthSeconds * recording.sampleRate);

    if (n < 64 || start + n > recording.samples.size())
    {
        std::cout << "error=stretch lies outside the recording\n";
        return 1;
    }

    const auto* x = recording.samples.data() + start;
    double bestFrequency = 0.0, bestMagnitude = -1.0;

    for (double f = 50.0; f <= 4000.0; f += 2.0)
        if (const auto m = magnitudeAt (x, n, recording.sampleRate, f); m > bestMagnitude)
            bestMagnitude = m, bestFrequency = f;

    // Golden-section refinement of the peak within ±2 Hz.
    double lo = bestFrequency - 2.0, hi = bestFrequency + 2.0;
    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);

    for (int step = 0; step < 40; ++step)
    {
        const auto a = hi - ratio * (hi - lo);
        const auto b = lo + ratio * (hi - lo);
        if (magnitudeAt (x, n, recording.sampleRate, a) > magnitudeAt (x, n, recording.sampleRate, b))
            hi = b;
        else
            lo = a;
    }

    std::cout << "frequency_hz=" << juce::String (0.5 * (lo + hi), 3) << "\n";
    return 0;
}

int onsets (const MonoAudio& recording)
{
    const auto hop = (size_t) (recording.sampleRate * 0.005);
    std::vector<double> levels;
    double loudest = 0.0;

    for (size_t start = 0; start + hop <= recording.samples.size(); start += hop)
    {
        const auto* x = recording.samples.data() + start;
        levels.push_back (std::sqrt (dot (x, x, hop) / (double) hop));
        loudest = std::max (loudest, levels.back());
    }

    // A rise through half the loudest level after at least 50 ms below it.
    std::vector<double> times;
    int quietHops = 0;

    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (levels[i] < loudest * 0.5)
        {
            ++quietHops;
            continue;
        }

        if (quietHops >= 10 && i > 0)
            times.push_back ((double) (i * hop) / recording.sampleRate);

        quietHops = 0;
    }

    juce::String list;
    for (auto t : times)
        list << juce::String (t, 3) << " ";

    std::cout << "onsets=" << list.trim() << "\n" << "count=" << times.size() << "\n";

    if (times.size() >= 2)
    {
        // Least-squares slope of onset time against onset number.
        const auto n = (double) times.size();
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < times.size(); ++i)
        {
            sx += (double) i; sy += times[i]; sxx += (double) i * (double) i; sxy += (double) i * times[i];
        }
        std::cout << "spacing_s=" << juce::String ((n * sxy - sx * sy) / (n * sxx - sx * sx), 4) << "\n";
    }

    return 0;
}

int locate (const MonoAudio& song, const MonoAudio& recording)
{
    const auto window = (size_t) (recording.sampleRate * 0.1);
    const auto first = firstSoundingSample (recording.samples, recording.sampleRate);

    for (size_t start = first; start + window <= recording.samples.size(); start += window)
    {
        const auto found = findExcerpt (song.samples, recording.samples.data() + start, window);
        std::cout << "at=" << juce::String ((double) start / recording.sampleRate, 3)
                  << " song_position_s=" << juce::String (found.lag / song.sampleRate, 3)
                  << " correlation=" << juce::String (found.correlation, 3) << "\n";
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const auto command = args[0];
    MonoAudio first, second;

    if ((command == "match" || command == "locate") && args.size() == 3)
    {
        if (! readMono (args[1], first) || ! readMono (args[2], second))
            return (std::cout << "error=unreadable audio file\n", 1);
        return command == "match" ? match (first, second) : locate (first, second);
    }

    if (command == "pitch" && args.size() == 4)
    {
        if (! readMono (args[1], first))
            return (std::cout << "error=unreadable audio file\n", 1);
        return pitch (first, args[2].getDoubleValue(), args[3].getDoubleValue());
    }

    if (command == "onsets" && args.size() == 2)
    {
        if (! readMono (args[1], first))
            return (std::cout << "error=unreadable audio file\n", 1);
        return onsets (first);
    }

    std::cerr << "usage: cantrel_audio_check match|locate SONG RECORDING | pitch RECORDING START LENGTH | onsets RECORDING\n";
    return 2;
}
