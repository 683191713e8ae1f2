// Playback cost: processBlock at 48 kHz on 512-frame stereo blocks over a
// generated 60 s music-like file, for the speed and pitch settings players use,
// beside the command-line stretchers on the same file and settings; then the
// stretcher engines compared on CPU and on the spectral purity of a chord.
//
// Run: build/bench/playback_bench   (prints two tables; takes a minute or two)

#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

// The benchmark links only the system's library, so it compiles the shared
// test helpers itself.
#include "support/PlaybackHarness.cpp"
#include "support/TestAudio.cpp"

// Heap allocations made inside processBlock are counted.
#include "realtime/AllocationCounter.cpp"
#include "realtime/CountedPlayback.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace
{
// Benchmarks playback in two tables. measurePlayback drives the processor through a
// PlaybackHarness over the written 60 s file for each Setting, timing every processBlock in thread
// CPU and wall-clock time. It counts heap allocations in normal blocks, in loop wraps and on
// transposition changes, then measures the silence after a seek. main times rubberband and
// soundstretch on the same file and settings from the CPU used by child processes. The second
// table runs StretchKit engines alone through runKit, which feeds them as playback does, scoring
// CPU, start silence, and the off-partial energy and pitch error of a synthetic chord.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1.0e-9;
}

double childCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    // Child CPU covers only children that have ended and been waited for, which std::system does,
    // so a before/after difference is one command's user plus system time, shell included.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
}

// CPU seconds a shell command used; negative when it failed.
double timeCommand (const juce::String& command)
{
    const double before = childCpuSeconds();
    // Output is discarded; a nonzero exit status turns the time into -1, which the table shows as
    // n/a.
    const int status = std::system ((command + " > /dev/null 2>&1").toRawUTF8());
    return status == 0 ? childCpuSeconds() - before : -1.0;
}

struct Setting
{
    const char* name;
    float baseSpeed;
    bool half;
    int semitones;
    // Playback speed as a ratio: 75 % gives 0.75, and 'half of 50 %' gives 0.5 × 0.5 = 0.25.
    double speed() const { return baseSpeed / 100.0 * (half ? 0.5 : 1.0); }
};

struct PlaybackFigures
{
    // CPU per second is CPU seconds per second of output; the worst-block figures are the single
    // slowest block by CPU and by wall clock; silenceAfterSeekMs is the near-zero output that
    // follows a seek.
    double cpuPerSecond = 0.0, worstBlockMs = 0.0, worstBlockCpuMs = 0.0, silenceAfterSeekMs = 0.0, outputSeconds = 0.0;
    long allocations = 0, loopAllocations = 0, pitchAllocations = 0;
    juce::int64 underruns = 0;
};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

PlaybackFigures measurePlayback (const juce::File& file, const Setting& setting)
{
    PlaybackHarness h (rate, blockSize);
    h.loadAndPlay (h.addSong (file));
    h.setParameter ("songVolume", 0.0f);
    h.setParameter ("baseSpeed", setting.baseSpeed);
    h.setParameter ("halfSpeed", setting.half ? 1.0f : 0.0f);
    h.setParameter ("pitchSemitones", (float) setting.semitones);

    // 48000 / 512 truncates to 93 blocks, about 0.99 s, rendered before timing starts.
    const int warmUpBlocks = (int) (rate / blockSize); // one second
    h.render (warmUpBlocks);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    PlaybackFigures figures;
    double cpu = 0.0;
    int blocks = 0;

    // At most 5625 blocks (60 s of output), ending early once the song stops playing; this happens
    // at full speed and above, because the warm-up has already used part of the 60 s file.
    for (; blocks < (int) (60.0 * rate / blockSize) && h->isPlaying(); ++blocks)
    {
        // Called before the clocks start, so any wait for read-ahead is not part of the block's
        // time.
        h->transport.waitForReadAhead (3 * blockSize, 2000);
        block.clear();

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        // Counting is on only around processBlock, so setup and the harness's own work are not
        // counted.
        AllocationCounter::countOnThisThread (true);
        h->processBlock (block, midi);
        AllocationCounter::countOnThisThread (false);
        const double blockCpu = threadCpuSeconds() - cpuStart;
        cpu += blockCpu;
        figures.worstBlockCpuMs = std::max (figures.worstBlockCpuMs, blockCpu * 1000.0);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        figures.worstBlockMs = std::max (figures.worstBlockMs, wall * 1000.0);
    }

    figures.outputSeconds = blocks * blockSize / rate;
    // jmax keeps the division defined when no block ran; e.g. 5000 blocks give 5000 × 512 / 48000
    // ≈ 53.3 s of output.
    figures.cpuPerSecond = cpu / juce::jmax (1.0e-9, figures.outputSeconds);
    figures.allocations = AllocationCounter::take();
    figures.underruns = h->stretch.stretcher->getUnderrunCount();

    // At full speed and above the song has ended by now: start it again (a
    // seek, uncounted) so the loop and pitch figures cover every setting.
    if (! h->isPlaying())
    {
        h->setPositionSeconds (20.0);
        h->play();
        h.render (warmUpBlocks);
    }

    // Loop wraps reset the stretcher on the audio thread: count there too.
    if (h->isPlaying())
    {
        const double here = h->getPositionSeconds();
        // A 0.3-second loop ending at the current position, cut short at the song start; three
        // seconds of output (281 blocks) at full speed wraps it about ten times.
        h->loopStartSeconds = juce::jmax (0.0, here - 0.3);
        h->loopEndSeconds = here;
        h->loopEnabled = true;
        figures.loopAllocations = renderCountingAllocations (h, (int) (3.0 * rate / blockSize));
        h->loopEnabled = false;
    }

    // A transposition change retunes the stretcher on the audio thread: a
    // semitone up, then down, then back, a quarter of a second each.
    if (h->isPlaying())
    {
        for (int step : { 1, -1, 0 })
        {
            // Each step is relative to the setting's own transposition and ends back at it; 0.25 s
            // is 23 blocks per step.
            h.setParameter ("pitchSemitones", (float) (setting.semitones + step));
            figures.pitchAllocations += renderCountingAllocations (h, (int) (0.25 * rate / blockSize));
        }
    }

    // A seek resets the stretcher: how long until the song sounds again.
    h->setPositionSeconds (5.0);
    // The seek and play happen outside any counted block; what follows is the measured silence.
    h->play();
    int silent = 0;
    // Counts leading samples below 1e-6 on both channels and stops at the first block that holds
    // sound, or after 200 blocks (102400 samples, about 2133 ms). E.g. a block and a half of
    // silence is 768 samples, 16 ms.
    for (int b = 0; b < 200; ++b)
    {
        const auto& out = h.processOne();
        int i = 0;
        while (i < blockSize && std::abs (out.getSample (0, i)) < 1.0e-6f && std::abs (out.getSample (1, i)) < 1.0e-6f)
            ++i;
        silent += i;
        if (i < blockSize)
            break;
    }
    figures.silenceAfterSeekMs = silent * 1000.0 / rate;
    return figures;
}

// ---- engine comparison on the stretcher alone ----
struct EngineFigures
{
    double cpuPerSecond = 0.0, purityDb = 0.0, pitchErrorCents = 0.0, startSilenceMs = 0.0;
    juce::int64 underruns = 0;
};

// Runs the stretcher over the input the way the playback path does; returns the left output.
std::vector<float> runKit (StretchKit& kit, const juce::AudioBuffer<float>& input, double speed,
                           double outputSeconds, double* cpuSeconds)
{
    // The input holds up to 2064 samples per block, enough for speeds up to about 4; the output is
    // always one 512-sample block.
    juce::AudioBuffer<float> in (2, 4 * blockSize + 16), out (2, blockSize);
    std::vector<float> rendered;
    double carry = 0.0, cpu = 0.0;
    int read = 0;

    for (int b = 0; b < (int) (outputSeconds * rate / blockSize); ++b)
    {
        // Carry keeps fractional input samples across blocks: at speed 1.2 the need is 614.4 per
        // block, giving counts 614, 614, 615, 614, 615, which average 614.4. The 1e-9 stops a sum
        // that should be whole from falling just below it, and jmax guarantees at least one sample
        // per block.
        const double need = carry + blockSize * speed;
        const int count = juce::jmax (1, (int) std::floor (need + 1e-9));
        carry = need - count;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                in.setSample (ch, i, input.getSample (ch, (read + i) % input.getNumSamples()));
        read += count;

        const double start = threadCpuSeconds();
        // Only the process call is timed; copying input and appending output are not.
        kit.process (in.getArrayOfReadPointers(), count, out.getArrayOfWritePointers(), blockSize);
        cpu += threadCpuSeconds() - start;
        // Only the left channel is kept.
        rendered.insert (rendered.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
    }

    if (cpuSeconds != nullptr)
        *cpuSeconds = cpu;
    return rendered;
}

// Energy outside the expected partials relative to the energy on them, in dB
// (lower is cleaner). Hann window over 65536 samples; ±3 bins count as on.
double spuriousEnergyDb (const float* samples, const std::vector<double>& partials)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    // A 65536-point spectrum; at 48 kHz each bin is about 0.73 Hz wide, so ±3 bins span about ±2.2
    // Hz.
    const auto power = TestAudio::hannPowerSpectrum (samples, order);

    std::vector<bool> onPartial (size / 2, false);
    for (double f : partials)
    {
        // Nearest bin of each partial: 196 Hz gives 196 × 65536 / 48000 ≈ 267.6, so bins 265 to
        // 271 count as on.
        const int centre = (int) std::lround (f * size / rate);
        for (int k = centre - 3; k <= centre + 3; ++k)
            if (k > 0 && k < size / 2)
                onPartial[(size_t) k] = true;
    }

    double on = 0.0, off = 0.0;
    // Bin 0, the DC component, counts toward neither sum.
    for (int k = 1; k < size / 2; ++k)
        (onPartial[(size_t) k] ? on : off) += power[(size_t) k];
    // The 1e-30 terms keep the log defined when either sum is zero; off energy a millionth of on
    // gives -60 dB.
    return 10.0 * std::log10 ((off + 1e-30) / (on + 1e-30));
}

EngineFigures measureEngine (StretchKit::Engine engine, const juce::AudioBuffer<float>& music, double speed, int semitones)
{
    EngineFigures figures;
    // Transposition as a frequency ratio: +3 semitones gives 2^(3/12) ≈ 1.189.
    const float factor = (float) std::pow (2.0, semitones / 12.0);

    {
        // Scoped so the CPU and underrun figures come only from 30 s of output over the music, and
        // this kit is gone before the chord run.
        StretchKit kit (CantrelPlaybackStretch::seed, engine);
        kit.presetDefault (2, (float) rate);
        kit.setTransposeFactor (factor);
        double cpu = 0.0;
        runKit (kit, music, speed, 30.0, &cpu);
        figures.cpuPerSecond = cpu / 30.0;
        figures.underruns = kit.getUnderrunCount();
    }

    // A steady chord of harmonic tones: everything off its shifted partials is artefact.
    const double fundamentals[] = { 196.0, 246.94, 293.66, 392.0 };
    juce::AudioBuffer<float> chord (2, (int) (20.0 * rate));
    std::vector<double> partials;
    // The expected partials are the first six harmonics of each note times the transposition
    // factor, 24 in all.
    for (double f : fundamentals)
        for (int h = 1; h <= 6; ++h)
            partials.push_back (f * h * factor);
    for (int i = 0; i < chord.getNumSamples(); ++i)
    {
        double v = 0.0;
        for (double f : fundamentals)
            for (int h = 1; h <= 6; ++h)
                v += 0.04 / h * std::sin (juce::MathConstants<double>::twoPi * f * h * i / rate);
        chord.setSample (0, i, (float) v);
        chord.setSample (1, i, (float) v);
    }

    // A fresh kit for the chord, so the music run leaves no state in it.
    StretchKit kit (CantrelPlaybackStretch::seed, engine);
    kit.presetDefault (2, (float) rate);
    kit.setTransposeFactor (factor);
    const auto out = runKit (kit, chord, speed, 4.0, nullptr);
    figures.startSilenceMs = kit.getStartupSilenceSamples() * 1000.0 / rate;
    // The 65536-sample window is centred on 2.0 s of the 4 s output, from sample 96000 - 32768 =
    // 63232, clear of the start-up.
    figures.purityDb = spuriousEnergyDb (out.data() + (size_t) (2.0 * rate) - (1 << 16) / 2, partials);

    // Pitch of the top fundamental's region: dominant peak of the output.
    const double dominant = TestAudio::dominantFrequency (out.data() + (size_t) rate, (int) (2.5 * rate), rate);
    double nearest = partials.front();
    for (double p : partials)
        if (std::abs (p - dominant) < std::abs (nearest - dominant))
            nearest = p;
    figures.pitchErrorCents = TestAudio::centsBetween (dominant, nearest);
    return figures;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TestAudio::TempFolder temp;
    const auto musicFile = temp.getFile ("music-60s.wav");
    const auto music = TestAudio::makeMusicLike (60.0, rate);
    if (! TestAudio::writeWav (musicFile, rate, music))
    {
        std::printf ("could not write %s\n", musicFile.getFullPathName().toRawUTF8());
        return 1;
    }

    // Speeds from 50 % to 125 %, transpositions from -2 to +5 semitones, and one setting with half
    // speed on.
    const Setting settings[] = {
        { "100 %, 0 st", 100.0f, false, 0 },  { "100 %, +3 st", 100.0f, false, 3 },
        { "50 %, 0 st", 50.0f, false, 0 },    { "75 %, -2 st", 75.0f, false, -2 },
        { "125 %, +5 st", 125.0f, false, 5 }, { "half of 50 %, 0 st", 50.0f, true, 0 },
    };

    // Each command-line tool is timed only if the shell finds it; otherwise its columns read n/a.
    const bool haveRubberband = std::system ("command -v rubberband > /dev/null 2>&1") == 0;
    const bool haveSoundstretch = std::system ("command -v soundstretch > /dev/null 2>&1") == 0;

    std::printf ("Playback at 48 kHz, 512-frame stereo blocks, 60 s music-like file; CPU seconds per second of output audio\n\n");
    std::printf ("| setting | CPU s/s | worst block CPU ms | worst block wall ms | allocations | allocations in loop wraps | allocations on pitch changes | underruns | silence after seek ms | rubberband CPU s/s | x ours | soundstretch CPU s/s | x ours |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");

    for (const auto& s : settings)
    {
        const auto ours = measurePlayback (musicFile, s);
        // Seconds of output the tools make from the whole 60 s file, e.g. 120 s at 50 %, so their
        // CPU is per second of output like ours.
        const double outputSeconds = 60.0 / s.speed();
        const auto out = temp.getFile ("out.wav").getFullPathName().quoted();
        const auto in = musicFile.getFullPathName().quoted();

        double rb = -1.0, ss = -1.0;
        if (haveRubberband)
            rb = timeCommand ("rubberband -3 -t " + juce::String (1.0 / s.speed(), 6) + " -p " + juce::String (s.semitones) + " " + in + " " + out);
        if (haveSoundstretch)
            ss = timeCommand ("soundstretch " + in + " " + out + " -tempo=" + juce::String ((s.speed() - 1.0) * 100.0, 3)
                              + " -pitch=" + juce::String (s.semitones));

        // The 'x ours' columns divide a tool's CPU per second by ours, so 3.00 means the tool used
        // three times as much.
        const double rbPerSecond = rb / outputSeconds, ssPerSecond = ss / outputSeconds;
        std::printf ("| %s | %.4f | %.2f | %.2f | %ld | %ld | %ld | %lld | %.1f | %s | %s | %s | %s |\n", s.name, ours.cpuPerSecond,
                     ours.worstBlockCpuMs, ours.worstBlockMs,
                     ours.allocations, ours.loopAllocations, ours.pitchAllocations, (long long) ours.underruns, ours.silenceAfterSeekMs,
                     rb >= 0 ? juce::String (rbPerSecond, 4).toRawUTF8() : "n/a",
                     rb >= 0 ? juce::String (rbPerSecond / ours.cpuPerSecond, 2).toRawUTF8() : "n/a",
                     ss >= 0 ? juce::String (ssPerSecond, 4).toRawUTF8() : "n/a",
                     ss >= 0 ? juce::String (ssPerSecond / ours.cpuPerSecond, 2).toRawUTF8() : "n/a");
        // Flushed so each row appears as soon as it is measured.
        std::fflush (stdout);
    }

    std::printf ("\nStretcher engines alone (30 s of music for CPU and underruns; a steady 4-note chord for purity and pitch)\n\n");
    std::printf ("| engine | setting | CPU s/s | underruns | start silence ms | off-partial energy dB | pitch error cents |\n");
    std::printf ("|---|---|---|---|---|---|---|\n");

    {
        // The same chord, unprocessed: the floor of the purity measure.
        const double fundamentals[] = { 196.0, 246.94, 293.66, 392.0 };
        std::vector<double> partials;
        // 65536 samples, one analysis window, of the chord at its own partials with no
        // transposition.
        std::vector<float> chord ((size_t) (1 << 16));
        for (double f : fundamentals)
            for (int h = 1; h <= 6; ++h)
                partials.push_back (f * h);
        for (size_t i = 0; i < chord.size(); ++i)
        {
            double v = 0.0;
            for (double f : fundamentals)
                for (int h = 1; h <= 6; ++h)
                    v += 0.04 / h * std::sin (juce::MathConstants<double>::twoPi * f * h * (double) i / rate);
            chord[i] = (float) v;
        }
        std::printf ("| unprocessed chord | - | - | - | - | %.1f | - |\n", spuriousEnergyDb (chord.data(), partials));
    }

    struct Named { StretchKit::Engine engine; const char* name; };
    const Named engines[] = { { StretchKit::Engine::finer, "finer (R3)" },
                              { StretchKit::Engine::finerShort, "finer, short window (R3)" },
                              { StretchKit::Engine::faster, "faster (R2)" } };
    struct EngineSetting { double speed; int semitones; const char* name; };
    // Each engine runs at each of these three speed and transposition pairs, giving nine rows.
    const EngineSetting engineSettings[] = { { 0.75, 3, "75 %, +3 st" }, { 0.5, 0, "50 %, 0 st" }, { 1.0, -5, "100 %, -5 st" } };

    for (const auto& e : engines)
        for (const auto& s : engineSettings)
        {
            const auto f = measureEngine (e.engine, music, s.speed, s.semitones);
            std::printf ("| %s | %s | %.4f | %lld | %.1f | %.1f | %.2f |\n", e.name, s.name, f.cpuPerSecond,
                         (long long) f.underruns, f.startSilenceMs, f.purityDb, f.pitchErrorCents);
            std::fflush (stdout);
        }
    return 0;
}
