// Speed and accuracy of the tuner's live pitch analysis and of the per-song
// tuning analysis, with the live analyser compared against aubiopitch (YIN).
//
//   pitch_bench [--quick]
//
// Prints tables; asserts nothing.

#include "engine/AmbrelPitchAnalyser.h"
#include "engine/PluginProcessor.h"
#include "support/TestTones.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using TestTones::median;
using TestTones::Tone;

// Benchmarks the tuner's pitch analysis in three Markdown tables that share one scratch folder.
// benchAnalyseFrame times single analyseFrame calls on fixed frames and on a run of consecutive
// frames of a held note, as a share of the frame period. benchFileAnalysis writes a long detuned
// chord as WAV and FLAC and times analyseFileTuning on each. accuracyTable renders tones at known
// cent offsets and reports the error of the live analyser, of aubiopitch run as a child process,
// and of the file analysis. With --quick, fewer repetitions and a 30-second file keep the run
// short.
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Signed interval in cents; 441 Hz against 440 Hz gives 1200 × log2(1.00227) ≈ +3.93.
double cents (double detected, double reference) { return 1200.0 * std::log2 (detected / reference); }

// Deviation from the nearest equal-tempered note of A = 440 Hz, -50 .. +50.
double centsOffNearestNote (double frequency)
{
    // MIDI note number with a fractional part: 445 Hz gives 69.196, so the result is +19.6 cents;
    // an exact half rounds away from zero, giving -50 for a note 50 cents sharp.
    const double note = 69.0 + 12.0 * std::log2 (frequency / 440.0);
    return (note - std::round (note)) * 100.0;
}

//==============================================================================
void benchAnalyseFrame (int repetitions)
{
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;

    const double rate = 48000.0;
    // Time between frames if frames never overlap; each analysis time is reported as a share of
    // this budget.
    const double framePeriodMs = 1000.0 * AmbrelPitchAnalyser::frameLength / rate;

    struct Signal
    {
        const char* name;
        std::vector<float> samples;
    };
    const Signal signals[] = {
        { "sine 440 Hz", TestTones::sine (440.0, 0.5, rate, AmbrelPitchAnalyser::frameLength) },
        { "harmonic 82.4 Hz", TestTones::render ({ Tone { 82.41, 0.5, { 1.0, 0.8, 0.6, 0.5, 0.4 } } }, rate, AmbrelPitchAnalyser::frameLength) },
        { "noise (rejected)", TestTones::noise (0.3, AmbrelPitchAnalyser::frameLength) },
        // The half period dips first; the octave check computes the spectrum.
        { "weak-fundamental E2", TestTones::render ({ Tone { 82.41, 0.5, { 0.05, 1.0, 0.1, 0.5, 0.05, 0.3 } } }, rate, AmbrelPitchAnalyser::frameLength) },
    };

    std::printf ("\n## analyseFrame at 48 kHz (%d runs each; frame period %.1f ms)\n\n", repetitions, framePeriodMs);
    std::printf ("| signal | median ms | min ms | share of frame period |\n|---|---|---|---|\n");

    // One heap-allocated frame reused for every signal; only its samples change between signals.
    auto frame = std::make_unique<AmbrelPitchAnalyser::AnalysisFrame>();
    frame->sampleRate = rate;

    // Each signal is analysed repeatedly on the same frame, and the row reports the median and the
    // fastest run.
    for (const auto& s : signals)
    {
        std::copy (s.samples.begin(), s.samples.end(), frame->samples.begin());
        std::vector<double> times;

        for (int i = 0; i < repetitions; ++i)
        {
            const auto start = Clock::now();
            analyser.analyseFrame (*frame);
            times.push_back (millisecondsSince (start));
        }

        const double m = median (times);
        std::printf ("| %s | %.2f | %.2f | %.1f %% |\n", s.name, m, *std::min_element (times.begin(), times.end()),
                     100.0 * m / framePeriodMs);
    }

    // Consecutive frames of a held E4 whose waveform repeats only every two
    // periods, with a component an octave below: the octave check takes the
    // lower candidate and the held note weighs its partials in every frame.
    std::vector<double> held;
    // Builds 12 harmonics of a waveform with a period of 291/2 samples (48000 × 2 / 291 ≈ 329.9
    // Hz, near E4); the h == 1 pass overwrites the previous signal and adds a faint component with
    // a 291-sample period, about 165 Hz, an octave below.
    for (int h = 1; h <= 12; ++h)
        for (int i = 0; i < AmbrelPitchAnalyser::frameLength; ++i)
            frame->samples[(size_t) i] = (h == 1 ? 0.0f : frame->samples[(size_t) i])
                                       + (float) (0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 2 * h * i / 291.0)
                                                  + (h == 1 ? 0.004 * std::sin (2.0 * juce::MathConstants<double>::pi * i / 291.0) : 0.0));

    for (int i = 0; i < repetitions; ++i)
    {
        // Each run gets the next sequence number, starting at 1, so the analyser is fed the same
        // samples as a run of successive frames.
        frame->sequence = (std::uint32_t) i + 1;
        const auto start = Clock::now();
        analyser.analyseFrame (*frame);
        held.push_back (millisecondsSince (start));
    }

    const double m = median (held);
    std::printf ("| held E4 over an octave-below loop component (consecutive frames) | %.2f | %.2f | %.1f %% |\n", m,
                 *std::min_element (held.begin(), held.end()), 100.0 * m / framePeriodMs);
}

//==============================================================================
void benchFileAnalysis (const TestTones::ScratchFolder& folder, int seconds, int repetitions)
{
    const double rate = 44100.0;
    // Length in samples: 300 seconds gives 13,230,000, and 30 seconds with --quick gives
    // 1,323,000.
    const int length = (int) (seconds * rate);

    // A detuned chord with overtones: something like a recording.
    std::vector<Tone> tones;
    // Five notes, each rendered 12 cents sharp, which the detected-cents column is expected to
    // approach.
    for (int note : { 45, 52, 57, 61, 64 })
        tones.push_back (Tone { TestTones::noteFrequency (note, 12.0), 0.12, { 1.0, 0.6, 0.4, 0.25 }, 4.0, 5.0 });

    const auto left = TestTones::render (tones, rate, length);
    // The right channel is a quieter copy of the left, scaled by 0.8.
    auto right = left;
    for (auto& s : right)
        s *= 0.8f;

    std::printf ("\n## analyseFileTuning on a %d-second 44.1 kHz stereo file (%d runs each)\n\n", seconds, repetitions);
    std::printf ("| format | file size MB | median ms | min ms | detected cents (true +12) |\n|---|---|---|---|---|\n");

    for (auto kind : { TestTones::FileKind::wav, TestTones::FileKind::flac })
    {
        const bool isWav = kind == TestTones::FileKind::wav;
        const auto file = folder.file (isWav ? "long.wav" : "long.flac");
        // A format that cannot be written gets a row saying so, and the next format is tried.
        if (! TestTones::writeAudioFile (file, { left, right }, rate, kind))
        {
            std::printf ("| %s | could not be written | | | |\n", isWav ? "WAV" : "FLAC");
            continue;
        }

        std::vector<double> times;
        CantrelPlayerAudioProcessor::FileTuningResult result;

        for (int i = 0; i < repetitions; ++i)
        {
            const auto start = Clock::now();
            result = CantrelPlayerAudioProcessor::analyseFileTuning (file);
            times.push_back (millisecondsSince (start));
        }

        // File size is in megabytes of 10^6 bytes; the last column comes from the final run and
        // shows the confidence text on success and the message otherwise.
        std::printf ("| %s | %.1f | %.1f | %.1f | %+.2f (%s) |\n", isWav ? "WAV 16-bit" : "FLAC 16-bit",
                     (double) file.getSize() / 1.0e6, median (times), *std::min_element (times.begin(), times.end()),
                     (double) result.detectedCents, result.success ? result.confidence.toRawUTF8() : result.message.toRawUTF8());
        // Deleted so the scratch folder does not keep the large file.
        file.deleteFile();
    }
}

//==============================================================================
// Median pitch of aubiopitch's YIN over the file, or NaN when it is missing.
double aubioMedianPitch (const juce::File& wav)
{
    juce::ChildProcess process;
    // YIN with a 4096-sample buffer and a 2048-sample hop, with pitch printed in Hz.
    const juce::StringArray command { "aubiopitch", "-p", "yin", "-B", "4096", "-H", "2048", "-u", "freq", "-i",
                                      wav.getFullPathName() };
    // A process that cannot start, as when aubiopitch is not installed, gives NaN, which the table
    // flags.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nan ("");

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);

    std::vector<double> pitches;
    // Each output line is split into whitespace-separated tokens with the frequency second; zero
    // or negative readings are left out of the median.
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto tokens = juce::StringArray::fromTokens (line, true);
        if (tokens.size() >= 2)
        {
            const double f = tokens[1].getDoubleValue();
            if (f > 0.0)
                pitches.push_back (f);
        }
    }
    return median (pitches);
}

// Median pitch of the live analyser over consecutive frames of the signal.
double liveMedianPitch (const std::vector<float>& signal, double rate)
{
    AmbrelPitchAnalyser analyser;
    analyser.enabled = true;
    auto frame = std::make_unique<AmbrelPitchAnalyser::AnalysisFrame>();
    frame->sampleRate = rate;

    std::vector<double> pitches;
    // Non-overlapping frames; a remainder shorter than a frame is not analysed. Only frames with a
    // positive pitchHz count, so rejected frames do not pull the median down.
    for (size_t start = 0; start + AmbrelPitchAnalyser::frameLength <= signal.size(); start += AmbrelPitchAnalyser::frameLength)
    {
        std::copy_n (signal.begin() + (long) start, AmbrelPitchAnalyser::frameLength, frame->samples.begin());
        analyser.analyseFrame (*frame);
        if (analyser.pitchHz.load() > 0.0f)
            pitches.push_back (analyser.pitchHz.load());
    }
    return median (pitches);
}

void addNoise (std::vector<float>& signal, double amplitude, juce::int64 seed)
{
    // Zero or negative amplitude leaves the signal untouched; the seed makes each call's noise the
    // same on every run.
    if (amplitude <= 0.0)
        return;
    const auto n = TestTones::noise (amplitude, (int) signal.size(), seed);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += n[i];
}

void accuracyTable (const TestTones::ScratchFolder& folder)
{
    const double liveRate = 48000.0;
    const double fileRate = 44100.0;
    // True offsets in cents from the equal-tempered note, all inside ±50 so the nearest note stays
    // the intended one.
    const int offsets[] = { -40, -20, -5, 0, 5, 20, 40 };

    struct Voice
    {
        const char* name;
        int note;
        std::vector<double> partials;
        double noiseAmplitude;
    };
    const Voice voices[] = {
        { "sine A4", 69, { 1.0 }, 0.0 },
        { "harmonic A2, weak fundamental", 45, { 0.2, 1.0, 0.7, 0.5, 0.3 }, 0.0 },
        { "harmonic E2", 40, { 1.0, 0.8, 0.6, 0.5, 0.4, 0.3 }, 0.0 },
        { "harmonic D3 in white noise (SNR about 15 dB)", 50, { 1.0, 0.6, 0.4 }, 0.07 },
    };

    std::printf ("\n## Accuracy: error in cents against the true offset\n\n");
    std::printf ("Live analyser and aubiopitch (-p yin, 4096-sample window, hop 2048): median over 2 s at 48 kHz, "
                 "error against the true frequency. File analysis: 10 s at 44.1 kHz, detected cents against the "
                 "true offset.\n\n");
    std::printf ("| signal | true offset | live error | aubiopitch yin error | file analysis error |\n|---|---|---|---|---|\n");

    bool aubioMissing = false;

    for (const auto& v : voices)
    {
        for (int offset : offsets)
        {
            const double f = TestTones::noteFrequency (v.note, offset);
            const std::vector<Tone> tone { Tone { f, 0.5, v.partials } };

            auto live = TestTones::render (tone, liveRate, (int) (2 * liveRate));
            // Live and file signals use different noise seeds, 1 and 2.
            addNoise (live, v.noiseAmplitude, 1);
            const double livePitch = liveMedianPitch (live, liveRate);

            const auto liveFile = folder.file ("live.wav");
            double aubioPitch = std::nan ("");
            // Written as 32-bit WAV for aubiopitch; if writing fails, its pitch stays NaN.
            if (TestTones::writeAudioFile (liveFile, { live }, liveRate, TestTones::FileKind::wav, 32))
                aubioPitch = aubioMedianPitch (liveFile);
            // Any NaN aubiopitch reading sets the note printed after the table.
            aubioMissing = aubioMissing || std::isnan (aubioPitch);

            auto fileSignal = TestTones::render (tone, fileRate, (int) (10 * fileRate));
            addNoise (fileSignal, v.noiseAmplitude, 2);
            const auto songFile = folder.file ("song.wav");
            double fileError = std::nan ("");
            // File analysis reads a stereo copy of the same tone at 44.1 kHz; its error stays NaN
            // when writing or analysis fails.
            if (TestTones::writeAudioFile (songFile, { fileSignal, fileSignal }, fileRate))
            {
                const auto r = CantrelPlayerAudioProcessor::analyseFileTuning (songFile);
                if (r.success)
                    fileError = r.detectedCents - centsOffNearestNote (f);
            }

            std::printf ("| %s | %+d | %+.3f | %+.3f | %+.3f |\n", v.name, offset, cents (livePitch, f),
                         cents (aubioPitch, f), fileError);
        }
    }

    if (aubioMissing)
        std::printf ("\n(aubiopitch missing or without a reading: install aubio-tools)\n");
}
} // namespace

int main (int argc, char** argv)
{
    // Only the first argument is checked, and only for the exact text --quick.
    const bool quick = argc > 1 && juce::String (argv[1]) == "--quick";
    TestTones::ScratchFolder folder;

    std::printf ("# Pitch analysis benchmark\n");
    // Quick mode runs 20 repetitions per signal instead of 200.
    benchAnalyseFrame (quick ? 20 : 200);
    // Quick mode analyses a 30-second file once; otherwise a 300-second file is analysed five
    // times.
    benchFileAnalysis (folder, quick ? 30 : 300, quick ? 1 : 5);
    accuracyTable (folder);
    return 0;
}
