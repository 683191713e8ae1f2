// The audio block path: straight and stretched playback, speed and pitch,
// fades, loop wrap, gain and mute, and the busy audio lock.
#include "support/PlaybackHarness.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using TestAudio::TempFolder;

namespace
{
// The resampler on the transport keeps a few source samples in hand, so a
// reported position can lead what was heard by that much.
constexpr double positionSlack = 8 / 48000.0;

// Distinct, non-periodic content per channel, stored as float so it reads back exactly.
float fingerprint (int channel, juce::int64 i)
{
    // Each channel gets its own base rate, 0.0123·(channel + 1) per sample, with a slow phase
    // wobble. A shifted, swapped or repeated sample would therefore change the value. The peak
    // stays under 0.4.
    return 0.4f * (float) std::sin (0.0123 * (double) i * (channel + 1) + 0.5 * std::sin (0.0007 * (double) i));
}

// EXPECT_TRUE records a failed write but still returns the path, so the calling test carries on.
juce::File writeFingerprint (const TempFolder& temp, double rate, double seconds)
{
    auto file = temp.getFile ("fingerprint.wav");
    EXPECT_TRUE (TestAudio::writeWav (file, rate, 2, (juce::int64) (seconds * rate), fingerprint, true));
    return file;
}

juce::File writeConstant (const TempFolder& temp, double rate, double seconds, float value)
{
    auto file = temp.getFile ("constant.wav");
    EXPECT_TRUE (TestAudio::writeWav (file, rate, 2, (juce::int64) (seconds * rate),
                                      [value] (int, juce::int64) { return value; }, true));
    return file;
}
} // namespace

TEST (PlaybackAudio, StraightPathReachesOutputSampleForSampleWithoutStretcher)
{
    TempFolder temp;
    const auto file = writeFingerprint (temp, 48000.0, 2.0);
    const auto source = TestAudio::readFile (file);

    struct Case { float volumeDb; float gain; };
    // −6 dB maps to 10^(−6 × 0.05) ≈ 0.501 linear, which the check after the loop confirms.
    for (const auto c : { Case { 0.0f, 1.0f }, Case { -6.0f, std::pow (10.0f, -6.0f * 0.05f) } })
    {
        SCOPED_TRACE (c.volumeDb);
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
        h.setParameter ("songVolume", c.volumeDb);

        // 100 blocks of 512 is 51200 samples, well inside the 96000-sample file.
        const auto out = h.render (100);
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (out.getSample (ch, i) != source.getSample (ch, i) * c.gain)
                    ++mismatches;

        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (h->stretch.stretcher->getProcessCallCount(), 0);
        EXPECT_TRUE (h->stretch.bypassed);
    }
    EXPECT_NEAR (std::pow (10.0f, -6.0f * 0.05f), 0.501f, 0.001f);
}

TEST (PlaybackAudio, PitchFollowsTranspositionAndIgnoresSpeed)
{
    TempFolder temp;
    const auto file = temp.getFile ("a440.wav");
    ASSERT_TRUE (TestAudio::writeSineWav (file, 440.0, 8.0));

    struct Case { float baseSpeed; bool half; int semitones; double expectedHz; };
    // Speed must not move the pitch; only semitones do, by 2^(s/12). +3 gives 523.25 Hz and −2
    // gives about 392.0 Hz. halfSpeed with 50 % plays at a quarter speed.
    const Case cases[] = {
        { 100.0f, false, 3, 440.0 * std::pow (2.0, 3.0 / 12.0) }, // 523.25 Hz
        { 50.0f, false, 0, 440.0 },
        { 75.0f, false, 0, 440.0 },
        { 125.0f, false, 0, 440.0 },
        { 75.0f, false, -2, 440.0 * std::pow (2.0, -2.0 / 12.0) },
        { 50.0f, true, 0, 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.baseSpeed) + "% half " + juce::String ((int) c.half) + " " + juce::String (c.semitones) + " st");
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
        h.setParameter ("baseSpeed", c.baseSpeed);
        h.setParameter ("halfSpeed", c.half ? 1.0f : 0.0f);
        h.setParameter ("pitchSemitones", (float) c.semitones);

        // Even at 125 %, 3.2 s of output reads only 4 s of the 8 s file, so the tone never runs
        // out.
        const auto out = h.render (300); // 3.2 s
        const int skip = 48000;          // past the start-up and the fade
        const auto* steady = out.getReadPointer (0) + skip;
        const int length = out.getNumSamples() - skip;

        EXPECT_GT (TestAudio::rms (steady, length), 0.2);
        // Frequency is estimated from zero crossings of the steady part and must fall within 1
        // cent of the target.
        const double measured = TestAudio::zeroCrossingFrequency (steady, length, 48000.0);
        EXPECT_NEAR (TestAudio::centsBetween (measured, c.expectedHz), 0.0, 1.0) << measured << " Hz";
        EXPECT_EQ (h->stretch.stretcher->getUnderrunCount(), 0);
    }
}

TEST (PlaybackAudio, TransportAdvancesAtSpeedTimesRealTime)
{
    TempFolder temp;
    const auto file = temp.getFile ("music.wav");
    ASSERT_TRUE (TestAudio::writeWav (file, 48000.0, TestAudio::makeMusicLike (16.0, 48000.0), true));

    struct Case { float baseSpeed; bool half; double speed; };
    for (const auto c : { Case { 75.0f, false, 0.75 }, Case { 50.0f, true, 0.25 }, Case { 125.0f, false, 1.25 } })
    {
        SCOPED_TRACE (c.speed);
        PlaybackHarness h;
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
        h.setParameter ("baseSpeed", c.baseSpeed);
        h.setParameter ("halfSpeed", c.half ? 1.0f : 0.0f);

        // 1200 × 512 / 48000 = 12.8 s, which reads all 16 s of song at 1.25×. The 1900 blocks read
        // 15.2 s at 0.75× and about 5.1 s at 0.25×.
        const int blocks = c.speed > 1.0 ? 1200 : 1900; // 12.8 s at 125 %, over 20 s otherwise
        const auto out = h.render (blocks);
        const double seconds = blocks * 512 / 48000.0;

        // The transport reads ahead of what is heard by the song the stretcher holds.
        EXPECT_NEAR (h->transport.getCurrentPosition(), c.speed * seconds, 512 / 48000.0);
        EXPECT_EQ (h->stretch.stretcher->getUnderrunCount(), 0);

        // Once sounding, no block falls silent: the music has no gaps.
        int firstSounding = 0;
        // Leading blocks with RMS under 1e-4 count as start-up. They must end within a quarter
        // second, 12000 samples or under 24 blocks.
        while (firstSounding < blocks && TestAudio::rms (out.getReadPointer (0, firstSounding * 512), 512) < 1.0e-4)
            ++firstSounding;
        EXPECT_LT (firstSounding * 512, 48000 / 4); // the start-up silence is short

        int silentBlocks = 0;
        for (int b = firstSounding; b < blocks; ++b)
            if (TestAudio::rms (out.getReadPointer (0, b * 512), 512) < 1.0e-4)
                ++silentBlocks;
        EXPECT_EQ (silentBlocks, 0);
    }
}

TEST (PlaybackAudio, PathSwitchFadesInAcrossChunks)
{
    struct Case { double rate; int preparedBlock; int fadeLength; };
    // The expected fade lengths equal 8 ms in samples, rounded: 384 at 48 kHz and 353 at 44.1 kHz
    // (352.8). They do not change with the prepared block size.
    for (const auto c : { Case { 48000.0, 512, 384 }, Case { 44100.0, 512, 353 }, Case { 48000.0, 256, 384 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " / " + juce::String (c.preparedBlock));
        TempFolder temp;
        const auto file = writeConstant (temp, c.rate, 3.0, 0.5f);
        PlaybackHarness h (c.rate, 512, c.preparedBlock);
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));

        // The very first block at speed 1 and pitch 0 plays without a fade.
        const auto& first = h.processOne();
        EXPECT_EQ (first.getSample (0, 0), 0.5f);

        h.setParameter ("baseSpeed", 75.0f);
        h.render (20);
        EXPECT_FALSE (h->stretch.bypassed);

        h.setParameter ("baseSpeed", 100.0f);
        const auto& back = h.processOne();
        EXPECT_EQ (h->stretch.fadeLength, c.fadeLength);
        // Switching back starts the block at zero and ramps linearly, so sample i is 0.5·i /
        // fadeLength. At 48 kHz, i = 192 gives 0.25. From fadeLength on, the full 0.5 plays.
        EXPECT_EQ (back.getSample (0, 0), 0.0f);
        for (int i = 0; i < c.fadeLength; ++i)
            ASSERT_NEAR (back.getSample (1, i), 0.5f * (float) i / (float) c.fadeLength, 1.0e-6f) << i;
        for (int i = c.fadeLength; i < 512; ++i)
            ASSERT_EQ (back.getSample (0, i), 0.5f) << i;
    }
}

TEST (PlaybackAudio, LoopWrapsAtTheBlockBoundary)
{
    TempFolder temp;
    const auto file = writeFingerprint (temp, 48000.0, 2.0);
    const auto source = TestAudio::readFile (file);

    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
    h->loopStartSeconds = 0.5;
    h->loopEndSeconds = 0.6; // frame 28800, inside block 56 (28672 .. 29183)
    h->loopEnabled = true;

    const auto out = h.render (58);
    // The crossing block plays whole; the next begins at the loop start.
    EXPECT_EQ (out.getSample (0, 56 * 512 + 511), source.getSample (0, 29183));
    EXPECT_EQ (out.getSample (0, 57 * 512), source.getSample (0, 24000));
    EXPECT_EQ (out.getSample (1, 57 * 512 + 100), source.getSample (1, 24100));

    // An end not after the start never wraps.
    h->setPositionSeconds (0.0);
    h->loopStartSeconds = 0.6;
    h->loopEndSeconds = 0.5;
    h.render (70);
    EXPECT_NEAR (h->getPositionSeconds(), 70 * 512 / 48000.0, positionSlack);
}

TEST (PlaybackAudio, GainMuteAndChannelHandling)
{
    TempFolder temp;
    const auto file = writeConstant (temp, 48000.0, 2.0, 0.5f);

    struct Case { const char* name; float volumeDb; bool mute; bool standalone; int channels; float expected0; float expected1; };
    const float minus6 = std::pow (10.0f, -6.0f * 0.05f);
    // The buffer input is 0.25 and the song is 0.5 × gain. At 0 dB that gives 0.75, and at −6 dB
    // it gives 0.25 + 0.251. Standalone clears the input first, so only the song remains. A
    // one-channel block gets only the song's left channel.
    const Case cases[] = {
        { "0 dB adds to the input", 0.0f, false, false, 2, 0.75f, 0.75f },
        { "mute keeps the input only", 0.0f, true, false, 2, 0.25f, 0.25f },
        { "-60 dB is silence", -60.0f, false, false, 2, 0.25f, 0.25f },
        { "-6 dB", -6.0f, false, false, 2, 0.25f + 0.5f * minus6, 0.25f + 0.5f * minus6 },
        { "standalone clears the input", 0.0f, false, true, 2, 0.5f, 0.5f },
        { "standalone and mute is silence", 0.0f, true, true, 2, 0.0f, 0.0f },
        { "one channel gets the left", 0.0f, false, false, 1, 0.75f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The wrapper type applies to the next processor constructed, so it is set just before the
        // harness and reset straight after, leaving later harnesses unaffected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                   : juce::AudioProcessor::wrapperType_Undefined);
        PlaybackHarness h;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
        h.setParameter ("songVolume", c.volumeDb);
        h.setParameter ("muteSong", c.mute ? 1.0f : 0.0f);
        // Waits for 2048 samples of read-ahead, so the single block below is filled with song.
        h->transport.waitForReadAhead (2048, 2000);

        juce::AudioBuffer<float> block (c.channels, 512);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, 512);
        juce::MidiBuffer midi;
        h->processBlock (block, midi);

        EXPECT_NEAR (block.getSample (0, 100), c.expected0, 1.0e-6f);
        if (c.channels > 1)
            EXPECT_NEAR (block.getSample (1, 511), c.expected1, 1.0e-6f);
    }
}

TEST (PlaybackAudio, BusyAudioLockGivesSilenceAndLastPublishedState)
{
    TempFolder temp;
    const auto file = writeConstant (temp, 48000.0, 4.0, 0.5f);
    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));
    h.render (40);
    const double position = h->getPositionSeconds();
    EXPECT_NEAR (position, 40 * 512 / 48000.0, positionSlack);

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        // Holds audioLock until release is set, so processBlock cannot take it during processOne.
        const juce::ScopedLock sl (h->audioLock);
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();

    h.waitForReadAhead = false;
    const auto& block = h.processOne();
    // The two-argument getMagnitude takes the peak over all channels for samples 0 to 511, which
    // must be zero.
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    // The transport did not move and still plays: answer that, not "stopped at 0".
    EXPECT_TRUE (h->isPlaying());
    EXPECT_DOUBLE_EQ (h->getPositionSeconds(), position);

    release = true;
    holder.join();
    h.waitForReadAhead = true;
    EXPECT_EQ (h.processOne().getSample (0, 0), 0.5f);
    // The position moves exactly one block past the 40 before the lock, so the skipped block did
    // not advance the transport.
    EXPECT_NEAR (h->getPositionSeconds(), 41 * 512 / 48000.0, positionSlack);
}

TEST (PlaybackAudio, NonFiniteSpeedPlaysAsUnchanged)
{
    TempFolder temp;
    const auto file = writeConstant (temp, 48000.0, 2.0, 0.5f);
    PlaybackHarness h;
    ASSERT_TRUE (h.loadAndPlay (h.addSong (file)));

    // Parameters clamp what the host sets, so poke the raw value directly.
    auto* raw = h->parameters.getRawParameterValue ("baseSpeed");
    // A NaN speed must leave the stretcher bypassed and advance at 1×. The raw value is restored
    // afterwards.
    raw->store (std::numeric_limits<float>::quiet_NaN());
    h.render (10);
    EXPECT_TRUE (h->stretch.bypassed);
    EXPECT_NEAR (h->getPositionSeconds(), 10 * 512 / 48000.0, positionSlack);
    raw->store (100.0f);
}
