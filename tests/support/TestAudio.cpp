/*
 * Test audio tools: they write WAV files from a per-sample generator or a buffer, synthesise a
 * seeded chord-and-drum signal, read any basic-format file back, and measure pitch and level. The
 * writers funnel into one chunked writeWav that asks the generator for each (channel, frame). The
 * analysers take raw sample pointers: zeroCrossingFrequency counts rising crossings, and
 * dominantFrequency interpolates the peak of hannPowerSpectrum. centsBetween and rms turn those
 * measurements into comparable numbers. TempFolder gives each test a unique folder and deletes it
 * with everything in it when destroyed.
 */
#include "TestAudio.h"
#include "UniqueTempFolder.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TestAudio
{
TempFolder::TempFolder()
    : folder (createUniqueTempFolder ("cantrel-test"))
{
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

bool writeWav (const juce::File& file, double sampleRate, int channels, juce::int64 frames,
               const Generator& generator, bool floatSamples)
{
    // Deleting first keeps the new data from being appended to an older file's content.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, floatSamples ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return false;
    // Ownership passes only after the writer is created; if creation fails, the unique_ptr still
    // deletes the stream.
    stream.release(); // the writer owns it now

    constexpr int chunk = 8192;
    juce::AudioBuffer<float> block (channels, chunk);

    for (juce::int64 start = 0; start < frames; start += chunk)
    {
        // The last chunk is partial; 20000 frames are written as 8192, 8192 and 3616. The
        // generator always receives the absolute frame index.
        const int count = (int) std::min<juce::int64> (chunk, frames - start);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
                block.setSample (ch, i, generator (ch, start + i));

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }
    return true;
}

bool writeWav (const juce::File& file, double sampleRate, const juce::AudioBuffer<float>& audio, bool floatSamples)
{
    return writeWav (file, sampleRate, audio.getNumChannels(), audio.getNumSamples(),
                     [&audio] (int ch, juce::int64 i) { return audio.getSample (ch, (int) i); }, floatSamples);
}

bool writeSineWav (const juce::File& file, double frequency, double seconds, double sampleRate,
                   int channels, float amplitude)
{
    const auto frames = (juce::int64) std::llround (seconds * sampleRate);
    // Phase advance per frame, for example 2π·440/48000 ≈ 0.0576 rad. Every channel gets the same
    // sine because the generator ignores the channel.
    const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    return writeWav (file, sampleRate, channels, frames,
                     [=] (int, juce::int64 i) { return amplitude * (float) std::sin (step * (double) i); });
}

juce::AudioBuffer<float> makeMusicLike (double seconds, double sampleRate, juce::uint32 seed)
{
    const int frames = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, frames);
    // The buffer must start at zero because every voice below is mixed in with addSample.
    out.clear();
    juce::Random random ((juce::int64) seed);

    const double twoPi = juce::MathConstants<double>::twoPi;
    // I - vi - IV - V in C, as MIDI notes; one chord per beat pair at 120 bpm.
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const double beat = 0.5;
    auto hz = [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); };

    // Each beat fills its own 0.5 s span with no overlap. The chord changes every two beats, and
    // the four chords repeat every 4 s. The last beat is cut short: 1.2 s at 48 kHz gives beats at
    // 0, 24000 and 48000 frames, the last one 9600 frames long.
    for (int beatIndex = 0; beatIndex * beat < seconds; ++beatIndex)
    {
        const int begin = (int) (beatIndex * beat * sampleRate);
        const int length = juce::jmin (frames - begin, (int) (beat * sampleRate));
        const auto& chord = chords[(beatIndex / 2) % 4];

        // Chord tones with a few decaying partials, panned apart.
        for (int n = 0; n < 3; ++n)
        {
            const double f = hz (chord[n]);
            // Pans are 0.25, 0.5 and 0.75, with the left channel getting 1 - pan.
            const float pan = 0.25f + 0.25f * (float) n;
            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                // A linear 5 ms attack ramp, then an exponential decay. The partials h = 1..5 fall
                // off as 1/h².
                const double env = std::exp (-2.5 * t) * juce::jmin (1.0, t * 200.0);
                double v = 0.0;
                for (int h = 1; h <= 5; ++h)
                    v += std::sin (twoPi * f * h * t) / (h * h);
                const float s = (float) (0.12 * env * v);
                out.addSample (0, begin + i, s * (1.0f - pan));
                out.addSample (1, begin + i, s * pan);
            }
        }

        // Bass on the chord root, an octave and a half down.
        const double bass = hz (chord[0] - 24);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const float s = (float) (0.2 * std::exp (-3.0 * t) * juce::jmin (1.0, t * 300.0)
                                     * (std::sin (twoPi * bass * t) + 0.3 * std::sin (twoPi * 2 * bass * t)));
            out.addSample (0, begin + i, s);
            out.addSample (1, begin + i, s);
        }

        // A short noise burst on every beat, louder on the first of a bar.
        const int hitLength = juce::jmin (length, (int) (0.06 * sampleRate));
        // The level is 0.25 on every fourth beat and 0.12 otherwise. The burst decays with a 12 ms
        // time constant, and the seeded Random makes the noise repeat exactly for the same seed.
        const float level = (beatIndex % 4 == 0) ? 0.25f : 0.12f;
        for (int i = 0; i < hitLength; ++i)
        {
            const float env = level * std::exp (-(float) i / (float) (0.012 * sampleRate));
            out.addSample (0, begin + i, env * (random.nextFloat() * 2.0f - 1.0f));
            out.addSample (1, begin + i, env * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
    return out;
}

juce::AudioBuffer<float> readFile (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}

double zeroCrossingFrequency (const float* samples, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        const float a = samples[i - 1], b = samples[i];
        if (a < 0.0f && b >= 0.0f)
        {
            // Linear interpolation gives the fractional crossing position. Only rising crossings
            // count, so there is one per period.
            const double at = (i - 1) + (double) (-a) / (double) (b - a);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }

    if (crossings < 2 || last <= first)
        return 0.0;
    // N rising crossings span N - 1 periods. For example, 5 crossings from frame 10.5 to 490.5 at
    // 48 kHz give 4·48000/480 = 400 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

std::vector<double> hannPowerSpectrum (const float* samples, int order)
{
    const int size = 1 << order;
    // Exactly 2^order samples are read. The work buffer is twice that size, as
    // performFrequencyOnlyForwardTransform requires, and its upper half stays zero.
    std::vector<float> work ((size_t) (2 * size), 0.0f);
    std::copy (samples, samples + size, work.begin());

    juce::dsp::WindowingFunction<float> (static_cast<size_t> (size), juce::dsp::WindowingFunction<float>::hann, false)
        .multiplyWithWindowingTable (work.data(), static_cast<size_t> (size));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data(), true);

    // Only the size/2 non-negative-frequency bins are kept; bin k lies at k·sampleRate/size Hz.
    std::vector<double> power ((size_t) size / 2);
    for (int k = 0; k < size / 2; ++k)
        power[(size_t) k] = (double) work[(size_t) k] * work[(size_t) k];
    return power;
}

double dominantFrequency (const float* samples, int numSamples, double sampleRate)
{
    int order = 0;
    // Chooses the largest power of two not above numSamples, at most 2^20; 48000 samples use
    // 32768. Fewer than 16 samples return 0.
    while ((2 << order) <= numSamples && order < 20)
        ++order;
    if (order < 4)
        return 0.0;

    const int size = 1 << order;
    const auto power = hannPowerSpectrum (samples, order);

    int peak = 1;
    // The search skips bin 0 (DC) and the last bin, so the peak always has two neighbours.
    for (int i = 2; i < size / 2 - 1; ++i)
        if (power[(size_t) i] > power[(size_t) peak])
            peak = i;

    // Parabola through the log magnitudes of the peak and its neighbours.
    const double a = 0.5 * std::log (power[(size_t) peak - 1] + 1e-24);
    const double b = 0.5 * std::log (power[(size_t) peak] + 1e-24);
    const double c = 0.5 * std::log (power[(size_t) peak + 1] + 1e-24);
    // The vertex offset of the parabola from the peak bin. With peak 20, shift 0.25, size 32768
    // and rate 48000, the result is 20.25·48000/32768 ≈ 29.66 Hz.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + shift) * sampleRate / size;
}

double centsBetween (double frequency, double reference)
{
    // 880 against 440 gives 1200; 442 against 440 gives about 7.85.
    return 1200.0 * std::log2 (frequency / reference);
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];
    // The sum is accumulated in double. An empty range gives 0 rather than dividing by zero.
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}
} // namespace TestAudio
