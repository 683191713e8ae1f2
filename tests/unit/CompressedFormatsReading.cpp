/*
 * Encodes each EncodedCase at most once per suite into a shared temporary folder, and each test
 * opens the file through a fresh manager set up by registerCantrelPlayerAudioFormats. One test
 * checks that the reported rate, channel count and length match the source exactly. Another checks
 * the decoded samples against the source: bit for bit when lossless, otherwise by best-lag
 * alignment and a signal-to-noise floor. A third checks that reads of arbitrary ranges equal a
 * full sequential decode. fixture() builds and caches each file lazily in a static map and relies
 * on SetUpTestSuite having made the folder first.
 */
#include "platform/CompressedAudioFormats.h"
#include "support/CompressedAudioFixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace compressed_fixtures;

// One encoding to test; name keys the fixture cache and names the test.
struct EncodedCase
{
    const char* name;
    const char* extension;
    double sampleRate;
    int numChannels;
    std::vector<const char*> encoderArguments;
    bool lossless;
    // The noise floor in dB for lossy cases, lowered to 12 for the 8 kbit/s MP3.
    double minimumSnrDb = 20.0;
};

// Lossy codecs in both containers, mono and stereo, 44.1 and 48 kHz; a
// 22.05 kHz MP3 whose frames are shorter than the encoder delay, so the delay
// spans two packets; the lowest bit rate, whose frames borrow from many before;
// Apple Lossless, whose samples must come back bit for bit; files carrying
// cover art as a second stream.
const std::vector<EncodedCase> encodedCases {
    { "Mp3CbrStereo44k", ".mp3", 44100.0, 2, { "-c:a", "libmp3lame", "-b:a", "192k" }, false },
    { "Mp3VbrMono48k", ".mp3", 48000.0, 1, { "-c:a", "libmp3lame", "-q:a", "4" }, false },
    { "Mp3Mono22k", ".mp3", 22050.0, 1, { "-c:a", "libmp3lame", "-b:a", "64k" }, false },
    { "Mp3Mono24kLowestRate", ".mp3", 24000.0, 1, { "-c:a", "libmp3lame", "-b:a", "8k" }, false, 12.0 },
    { "AacStereo48k", ".m4a", 48000.0, 2, { "-c:a", "aac", "-b:a", "160k" }, false },
    { "AacMono44kFastStart", ".m4a", 44100.0, 1, { "-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart" }, false },
    { "AlacStereo44k", ".m4a", 44100.0, 2, { "-c:a", "alac" }, true },
    { "Mp3WithCoverArt", ".mp3", 44100.0, 2, { "-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-map", "0:a", "-map", "1:v",
                                               "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                                               "-c:a", "libmp3lame" }, false },
    { "AacWithCoverArt", ".m4a", 44100.0, 2, { "-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-map", "0:a", "-map", "1:v",
                                               "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                                               "-c:a", "aac" }, false },
};

// Lets gtest print a case by its name alone.
void PrintTo (const EncodedCase& c, std::ostream* os) { *os << c.name; }

// An encoded file together with the signal it was made from; a default-constructed file means the
// entry is not built yet.
struct Fixture
{
    juce::File file;
    juce::AudioBuffer<float> source;
};

// Encoding is the slow part, so each file is made once for the whole suite.
class CompressedFormatsReading : public ::testing::TestWithParam<EncodedCase>
{
protected:
    static void SetUpTestSuite() { folder = std::make_unique<TemporaryFolder>(); }
    static void TearDownTestSuite() { fixtures.clear(); folder.reset(); }

    const Fixture& fixture()
    {
        const auto& param = GetParam();
        // operator[] inserts an empty Fixture the first time a case asks, and that triggers the
        // encode below.
        auto& f = fixtures[param.name];

        if (f.file == juce::File())
        {
            // For example 44100 * 3 + 777 = 133077 samples.
            const auto length = (int) param.sampleRate * 3 + 777;
            f.source = makeSignal (param.numChannels, length, param.sampleRate);
            f.file = folder->getChild (juce::String (param.name) + param.extension);

            juce::StringArray arguments;
            for (auto* a : param.encoderArguments)
                arguments.add (a);

            // On failure the cached file points at a child that is never created, so the entry
            // counts as built and is not retried. ReportsTheSourceRate... then fails on
            // existsAsFile, and the other tests fail when the reader is null.
            if (! makeEncodedFile (f.file, f.source, param.sampleRate, arguments))
                f.file = folder->getChild ("encoding-failed");
        }

        return f;
    }

    // A new manager for each reader, so no two readers share one.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager manager;
        registerCantrelPlayerAudioFormats (manager);
        return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
    }

    // Reads the whole length in 4096-sample chunks, each into the same position it has in the
    // file.
    static juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> all ((int) reader.numChannels, (int) reader.lengthInSamples);
        for (int start = 0; start < all.getNumSamples(); start += 4096)
            reader.read (&all, start, juce::jmin (4096, all.getNumSamples() - start), start, true, true);
        return all;
    }

    inline static std::unique_ptr<TemporaryFolder> folder;
    inline static std::map<std::string, Fixture> fixtures;
};

TEST_P (CompressedFormatsReading, ReportsTheSourceRateChannelsAndExactLength)
{
    const auto& f = fixture();
    ASSERT_TRUE (f.file.existsAsFile()) << "ffmpeg could not make the fixture";

    auto reader = openReader (f.file);
    ASSERT_NE (reader, nullptr);
    // Compared with exact equality: no resampling is allowed.
    EXPECT_EQ (reader->sampleRate, GetParam().sampleRate);
    EXPECT_EQ ((int) reader->numChannels, GetParam().numChannels);
    // E.g. 133077 for the 44.1 kHz cases; any leftover delay or padding makes the counts differ.
    EXPECT_EQ (reader->lengthInSamples, f.source.getNumSamples()) << "encoder delay or padding left in";
}

TEST_P (CompressedFormatsReading, DecodedSamplesLineUpWithTheSource)
{
    const auto& f = fixture();
    auto reader = openReader (f.file);
    ASSERT_NE (reader, nullptr);
    const auto decoded = readAll (*reader);
    ASSERT_EQ (decoded.getNumSamples(), f.source.getNumSamples());

    for (int channel = 0; channel < f.source.getNumChannels(); ++channel)
    {
        const auto* a = f.source.getReadPointer (channel);
        const auto* b = decoded.getReadPointer (channel);

        // ASSERT stops at the first mismatching sample, so one failure is reported rather than
        // thousands.
        if (GetParam().lossless)
        {
            for (int i = 0; i < f.source.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (a[i], b[i]) << "channel " << channel << " sample " << i;
            continue;
        }

        // The lag with the best match must be zero: a delay left in (or cut
        // twice) moves the whole signal by hundreds of samples.
        const int window = 8192, middle = f.source.getNumSamples() / 2, maxLag = 3000;
        auto correlationAt = [&] (int lag)
        {
            double sum = 0.0;
            for (int i = middle; i < middle + window; ++i)
                sum += (double) a[i] * b[i + lag];
            return sum;
        };

        int bestLag = 0;
        // Starting from lag 0 with a strict > means another lag wins only if it matches strictly
        // better.
        double best = correlationAt (0);
        for (int lag = -maxLag; lag <= maxLag; ++lag)
            if (const auto c = correlationAt (lag); c > best)
                best = c, bestLag = lag;

        EXPECT_EQ (bestLag, 0) << "channel " << channel;

        double energy = 0.0, error = 0.0;
        for (int i = 0; i < f.source.getNumSamples(); ++i)
        {
            energy += (double) a[i] * a[i];
            error += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        }
        // SNR = 10·log10(energy / error). Flooring the error at 1e-12 keeps an identical decode
        // from dividing by zero.
        EXPECT_GT (10.0 * std::log10 (energy / juce::jmax (error, 1.0e-12)), GetParam().minimumSnrDb) << "channel " << channel;
    }
}

TEST_P (CompressedFormatsReading, AnyRangeReadsAsTheSequentialDecodeGivesIt)
{
    const auto& f = fixture();
    auto sequentialReader = openReader (f.file);
    ASSERT_NE (sequentialReader, nullptr);
    // The reference comes from a separate reader, so the reads below start from a reader's fresh
    // state.
    const auto reference = readAll (*sequentialReader);
    const auto length = reference.getNumSamples();

    auto reader = openReader (f.file);
    ASSERT_NE (reader, nullptr);
    // A fixed seed makes the random ranges the same on every run.
    juce::Random random (0x5eed);
    // 7000 samples hold the largest count drawn below, 1 + 6998.
    juce::AudioBuffer<float> range ((int) reader->numChannels, 7000);

    auto checkRange = [&] (int start, int count)
    {
        // Cleared before each read so that stale samples cannot match by chance.
        range.clear();
        reader->read (&range, 0, count, start, true, true);

        for (int channel = 0; channel < range.getNumChannels(); ++channel)
            for (int i = 0; i < count; ++i)
            {
                // Samples past the end must come back as zeros.
                const auto expected = start + i < length ? reference.getSample (channel, start + i) : 0.0f;
                if (range.getSample (channel, i) != expected)
                    return ::testing::AssertionFailure() << "range " << start << "+" << count << " differs at sample "
                                                         << start + i << " channel " << channel;
            }

        return ::testing::AssertionSuccess();
    };

    // Jumps anywhere, including the very start, the last samples and past the end.
    EXPECT_TRUE (checkRange (length / 2, 1000));
    EXPECT_TRUE (checkRange (0, 5000));
    // Starts 300 before the end and asks for 1000, so 700 samples lie past it.
    EXPECT_TRUE (checkRange (length - 300, 1000));

    for (int n = 0; n < 200; ++n)
        ASSERT_TRUE (checkRange (random.nextInt (length), 1 + random.nextInt (6999)));

    // A loop: the same stretch read again and again, each time after playing on.
    for (int pass = 0; pass < 5; ++pass)
        for (int start = length / 3; start < length / 3 + 20000; start += 2048)
            ASSERT_TRUE (checkRange (start, 2048));

    // Backwards in blocks, as a reverse scrub would read.
    for (int start = length - 4096; start > 0; start -= 3000)
        ASSERT_TRUE (checkRange (start, 4096));
}

// Each test is named after its case.
INSTANTIATE_TEST_SUITE_P (Encoded, CompressedFormatsReading, ::testing::ValuesIn (encodedCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
