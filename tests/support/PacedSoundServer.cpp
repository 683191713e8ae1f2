/*
 * Helpers for tests that run under a paced sound server, whose output and input sink names come
 * from environment variables. Server state is queried with pactl. Recording and playback run as
 * parecord and paplay child processes. The recorded raw floats are analysed in 5 ms windows to
 * locate a tone, its dropouts and its pitch. Missing tools show up as failed starts or -1 counts.
 */
#include "PacedSoundServer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace PacedSoundServer
{
bool isRunning()
{
    // True only when both sink names are exported and non-empty.
    return outputSink().isNotEmpty() && inputSink().isNotEmpty();
}

juce::String outputSink() { return juce::SystemStats::getEnvironmentVariable ("PACED_OUTPUT_SINK", {}); }
juce::String inputSink() { return juce::SystemStats::getEnvironmentVariable ("PACED_INPUT_SINK", {}); }

bool waitFor (std::function<bool()> condition, int timeLimitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;

    // The condition is checked once more before giving up, and at least once even with a limit of
    // 0.
    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (20);
    }
}

namespace
{
int countListedLines (const juce::String& what)
{
    juce::ChildProcess pactl;
    // -1 means pactl could not be started, which is distinct from an empty list.
    if (! pactl.start (juce::StringArray { "pactl", "list", "short", what }))
        return -1;

    // Reads until pactl exits; each non-empty line is one listed entry.
    auto lines = juce::StringArray::fromLines (pactl.readAllProcessOutput());
    lines.removeEmptyStrings();
    return lines.size();
}
} // namespace

int countSourceOutputs() { return countListedLines ("source-outputs"); }
int countSinkInputs() { return countListedLines ("sink-inputs"); }

OutputRecorder::OutputRecorder (const juce::File& rawFile) : file (rawFile) {}

OutputRecorder::~OutputRecorder()
{
    if (process.isRunning())
        process.kill();
}

bool OutputRecorder::start()
{
    // Counting before the start lets the wait below see the new recording stream appear.
    const auto before = countSourceOutputs();
    // Raw samples reach the file as they arrive, so stopping by a kill loses nothing
    // that matters.
    const juce::StringArray command { "parecord", "--raw", "--device=" + outputSink() + ".monitor",
                                      "--format=float32le", "--rate=" + juce::String (recordingRate),
                                      "--channels=1", "--latency-msec=20", file.getFullPathName() };
    if (! process.start (command, 0))
        return false;

    // True once the server lists one more recording stream than before, within 10 s.
    return waitFor ([before] { return countSourceOutputs() > before; }, 10000);
}

std::vector<float> OutputRecorder::stop()
{
    process.kill();
    // The raw file is read only after the process has gone, so it holds everything parecord wrote.
    process.waitForProcessToFinish (5000);

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // Trailing bytes of an incomplete float are dropped; a missing file gives an empty result.
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return samples;
}

bool startPlayingIntoInput (juce::ChildProcess& player, const juce::File& soundFile)
{
    // Reports only whether paplay started; the caller's ChildProcess keeps it playing.
    return player.start (juce::StringArray { "paplay", "--device=" + inputSink(), soundFile.getFullPathName() }, 0);
}

bool writeToneFile (const juce::File& file, double frequency, double seconds, float amplitude, int sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), (double) sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // Until here the stream was still owned by the unique_ptr, so a failed writer creation leaks
    // nothing.
    stream.release(); // the writer owns it now

    const auto length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
    {
        // Both channels carry the same sine.
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

double zeroCrossingFrequency (const float* samples, int count, int sampleRate)
{
    int firstRise = -1, lastRise = -1, rises = 0;
    for (int i = 1; i < count; ++i)
    {
        // Counts rising zero crossings, from negative to non-negative.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (firstRise < 0)
                firstRise = i;
            lastRise = i;
            ++rises;
        }
    }

    if (rises < 2)
        return 0.0;

    // rises - 1 whole cycles lie between the first and last rise. For example, 441 rises spanning
    // 48000 samples at 48000 Hz give 440 Hz. Fewer than two rises give 0.
    return (double) (rises - 1) * sampleRate / (double) (lastRise - firstRise);
}

ToneSpan findTone (const std::vector<float>& samples, int sampleRate)
{
    // Each window is 5 ms, or 240 samples at 48 kHz; a partial window at the end is ignored.
    const int window = sampleRate / 200;
    const auto windows = (int) samples.size() / window;
    std::vector<double> rms ((size_t) std::max (0, windows));
    double loudest = 0.0;

    for (int w = 0; w < windows; ++w)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) samples[(size_t) (w * window + i)] * samples[(size_t) (w * window + i)];
        rms[(size_t) w] = std::sqrt (sum / window);
        loudest = std::max (loudest, rms[(size_t) w]);
    }

    ToneSpan span;
    // If no window reaches 0.01 RMS there is no tone, and every span field stays 0.
    if (loudest < 0.01)
        return span;

    // A dropout shows as a window well below the tone's level.
    const auto threshold = loudest * 0.5;
    int first = -1, last = -1;
    for (int w = 0; w < windows; ++w)
        if (rms[(size_t) w] >= threshold)
        {
            if (first < 0)
                first = w;
            last = w;
        }

    int quietRun = 0, longestQuietRun = 0, longestQuietStart = first;
    // Only quiet windows between the first and last loud ones count, so silence before and after
    // the tone is not a gap.
    for (int w = first; w <= last; ++w)
    {
        quietRun = rms[(size_t) w] < threshold ? quietRun + 1 : 0;
        if (quietRun > longestQuietRun)
        {
            longestQuietRun = quietRun;
            longestQuietStart = w - quietRun + 1;
        }
    }

    // For example, with first 100 and last 299 at 48 kHz, 200 windows × 240 / 48000 = 1.0 s, and a
    // quiet run of 4 windows gives 20 ms. With no gap, gapAtSeconds stays 0.
    span.seconds = (double) (last - first + 1) * window / sampleRate;
    span.longestGapMs = 1000.0 * longestQuietRun * window / sampleRate;
    span.gapAtSeconds = (double) (longestQuietStart - first) * window / sampleRate;
    span.frequency = zeroCrossingFrequency (samples.data() + first * window, (last - first + 1) * window, sampleRate);
    return span;
}
} // namespace PacedSoundServer
