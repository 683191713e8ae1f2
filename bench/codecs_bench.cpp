// Times opening and reading a 5-minute file in each format the system reads:
// sequentially (as playback reads ahead) and at 200 random positions (as
// loops and the position slider jump), beside WAV and FLAC, opened as the
// application opens songs; then the same files cut at half their bytes (a
// download that stopped), which open as what they hold.
// Build with -DJUCE_USE_MP3AUDIOFORMAT=1 in the compiler flags to add the
// toolkit's own MP3 decoder to the table.

#include "engine/AudioFileOpening.h"
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
using namespace compressed_fixtures;
using ReaderFactory = std::function<juce::AudioFormatReader*()>;

// Writes a generated 5-minute stereo WAV, encodes it with ffmpeg into FLAC, two MP3s and two M4As,
// and passes each file to measure through a factory that opens it the way songs are opened. It
// then does the same for copies that hold only the first half of each encoded file's bytes.
// measure opens each file five times for a median open time and reads the whole file in
// 32768-sample blocks. It then makes 200 reads of 4096 samples at random positions on a second
// reader, checks each against the sequential read, and prints one row under the header from main.
constexpr double sampleRate = 44100.0;
// 300 seconds at 44100 Hz gives 13,230,000 samples, the source length the 'vs src' column is
// measured against.
constexpr int numSamples = (int) sampleRate * 300;
constexpr int randomReads = 200;
constexpr int randomReadLength = 4096;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double median (std::vector<double> values)
{
    // Sorts a copy and takes the element at size / 2: the true middle of an odd count (index 2 of
    // the five open times), the upper of the two middles of an even one.
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void measure (const juce::String& name, const ReaderFactory& open)
{
    std::vector<double> openTimes;
    // Each of the five opens is timed on its own and its reader dropped at once; a failed open
    // ends the row with a message instead of figures.
    for (int i = 0; i < 5; ++i)
    {
        const auto start = nowMs();
        std::unique_ptr<juce::AudioFormatReader> reader (open());
        openTimes.push_back (nowMs() - start);
        if (reader == nullptr)
        {
            std::printf ("%-22s could not be opened\n", name.toRawUTF8());
            return;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> reader (open());
    const auto length = (int) reader->lengthInSamples;
    // Holds the whole decoded file, which later serves as the reference for every random read.
    juce::AudioBuffer<float> all ((int) reader->numChannels, length);

    auto start = nowMs();
    // Each block lands at the same offset in the buffer; for 13,230,000 samples that is 404 reads,
    // the last of 24,496 samples.
    for (int pos = 0; pos < length; pos += 32768)
        reader->read (&all, pos, juce::jmin (32768, length - pos), pos, true, true);
    const auto sequentialMs = nowMs() - start;

    // A second reader, so the random reads start from a freshly opened state, not from where the
    // sequential pass stopped.
    std::unique_ptr<juce::AudioFormatReader> jumper (open());
    juce::AudioBuffer<float> range ((int) reader->numChannels, randomReadLength);
    // Fixed seed: every format and every run jumps to the same positions.
    juce::Random random (42);
    int mismatchedReads = 0;

    start = nowMs();
    for (int n = 0; n < randomReads; ++n)
    {
        // Positions lie below length - 4096 so each read ends inside the file; jmax keeps the
        // bound at least 1 for very short files.
        const auto pos = random.nextInt (juce::jmax (1, length - randomReadLength));
        jumper->read (&range, 0, randomReadLength, pos, true, true);

        // A read counts once as mismatched if any channel differs bit for bit from the same span
        // of the sequential read.
        for (int channel = 0; channel < range.getNumChannels(); ++channel)
            if (std::memcmp (range.getReadPointer (channel), all.getReadPointer (channel, pos),
                             sizeof (float) * randomReadLength) != 0)
            {
                ++mismatchedReads;
                break;
            }
    }
    const auto randomMs = nowMs() - start;

    // The last two numeric columns are the reported length and its signed difference from the
    // source, e.g. +1105 for a reader reporting 13,231,105 samples.
    std::printf ("%-22s %9.2f %12.1f %11.1f %9.3f %10lld %+8lld %10d\n", name.toRawUTF8(), median (openTimes), sequentialMs,
                 randomMs, randomMs / randomReads, (long long) length, (long long) length - numSamples, mismatchedReads);
}
} // namespace

int main()
{
    TemporaryFolder folder;
    std::printf ("Making a 5-minute stereo 44.1 kHz signal and encoding it with ffmpeg...\n");

    auto signal = makeSignal (2, numSamples, sampleRate);
    const auto wav = folder.getChild ("song.wav");
    if (! writeWav (wav, signal, sampleRate))
        return 1;

    const struct
    {
        const char* label;
        const char* name;
        juce::StringArray arguments;
    } encoded[] = {
        { "FLAC", "song.flac", { "-c:a", "flac" } },
        { "MP3 192k CBR", "song.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" } },
        { "MP3 VBR q2", "song-vbr.mp3", { "-c:a", "libmp3lame", "-q:a", "2" } },
        { "M4A AAC 192k", "song.m4a", { "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart" } },
        { "M4A ALAC", "song-alac.m4a", { "-c:a", "alac", "-movflags", "+faststart" } },
    };

    // Any encoding failure stops the run with exit code 1.
    for (const auto& e : encoded)
        if (! encodeWithFfmpeg (wav, folder.getChild (e.name), e.arguments))
            return 1;

    juce::AudioFormatManager manager;
    registerCantrelPlayerAudioFormats (manager);

    std::printf ("\n%-22s %9s %12s %11s %9s %10s %8s %10s\n", "format", "open ms", "sequential ms", "200 jumps ms",
                 "per jump", "length", "vs src", "mismatches");

    // Returns a factory that captures the file by value and the manager by reference; measure
    // calls it once per open.
    const auto openSong = [&manager] (const juce::File& file)
    {
        return [&manager, file] { return createReaderForRegularFile (manager, file).release(); };
    };

    measure ("WAV 16-bit", openSong (wav));
    for (const auto& e : encoded)
        measure (e.label, openSong (folder.getChild (e.name)));

    for (const auto& e : encoded)
    {
        const auto whole = folder.getChild (e.name);
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);
        const auto cut = folder.getChild (juce::String ("cut-") + e.name);
        // Keeps only the first half of the bytes, as a stopped download would.
        cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);
        measure (juce::String (e.label) + ", cut", openSong (cut));
    }

#if JUCE_USE_MP3AUDIOFORMAT
    for (const auto* name : { "song.mp3", "song-vbr.mp3" })
    {
        const auto file = folder.getChild (name);
        // Uses the toolkit's own MP3 decoder on a stream it is handed, beside the application's
        // readers for the same files.
        measure (juce::String ("toolkit MP3 ") + name, [file] {
            juce::MP3AudioFormat mp3;
            return mp3.createReaderFor (file.createInputStream().release(), true);
        });
    }
#endif

    std::printf ("\n'vs src': samples the reader reports beyond (+) or short of (-) the %d-sample source.\n"
                 "A cut file reports what its held half decodes to (the M4A files are written\n"
                 "with their index first: one written last is lost to the cut, and refused).\n"
                 "'mismatches': random reads (of %d) whose samples differ from the sequential read.\n",
                 numSamples, randomReads);
    return 0;
}
