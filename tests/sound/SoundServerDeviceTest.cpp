// The device path through a running sound server: JUCE's device manager plays
// a tone that the server's output sink receives in real time, and a tone
// played into the input sink reaches the device callback's input, as the
// tuner needs. Runs inside support/paced-sound-server.sh.
#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include "support/PacedSoundServer.h"
#include "support/UniqueTempFolder.h"

#include <atomic>
#include <cmath>

namespace
{
namespace pss = PacedSoundServer;

// Plays a 440 Hz sine while `sounding`, silence otherwise; keeps the first input
// channel in a lock-free FIFO for the test thread.
class ToneAndCapture final : public juce::AudioIODeviceCallback
{
public:
    ToneAndCapture() : captured (1, captureCapacity) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        sampleRate = device->getCurrentSampleRate();
    }

    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        const bool on = sounding.load();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = on ? 0.25f * (float) std::sin (phase) : 0.0f;
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 440.0 / sampleRate,
                               juce::MathConstants<double>::twoPi);
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    outputs[c][i] = value;
        }

        if (numInputs > 0 && inputs[0] != nullptr)
        {
            int start1, size1, start2, size2;
            fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
            captured.copyFrom (0, start1, inputs[0], size1);
            if (size2 > 0)
                captured.copyFrom (0, start2, inputs[0] + size1, size2);
            fifo.finishedWrite (size1 + size2);
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (lastCallbackMs > 0.0 && on)
            longestCallbackIntervalMs = std::max (longestCallbackIntervalMs.load(), now - lastCallbackMs);
        lastCallbackMs = now;
        callbackSamples += numSamples;
    }

    // Moves what the callback captured into `into`.
    void drainInput (std::vector<float>& into)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        into.insert (into.end(), captured.getReadPointer (0, start1), captured.getReadPointer (0, start1) + size1);
        if (size2 > 0)
            into.insert (into.end(), captured.getReadPointer (0, start2), captured.getReadPointer (0, start2) + size2);
        fifo.finishedRead (size1 + size2);
    }

    std::atomic<bool> sounding { false };
    std::atomic<juce::int64> callbackSamples { 0 };
    std::atomic<double> longestCallbackIntervalMs { 0.0 }; // while the tone sounds
    double sampleRate = 48000.0;

private:
    static constexpr int captureCapacity = 4 * 48000;
    juce::AbstractFifo fifo { captureCapacity };
    juce::AudioBuffer<float> captured;
    double phase = 0.0, lastCallbackMs = 0.0;
};

class SoundServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pss::isRunning()) << "run inside support/paced-sound-server.sh";
        ASSERT_TRUE (folder.createDirectory());
        // Creates the toolkit's device types without opening a device. The first
        // on Linux is ALSA, which reaches the server through its "default" and
        // "pulse" devices.
        ASSERT_FALSE (manager.getAvailableDeviceTypes().isEmpty());
        ASSERT_NE (manager.getCurrentDeviceTypeObject(), nullptr);
    }

    void TearDown() override
    {
        manager.removeAudioCallback (&callback);
        manager.closeAudioDevice();
        folder.deleteRecursively();
    }

    juce::String openDevice (const juce::String& outputName, const juce::String& inputName, int bufferSize)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = outputName;
        setup.inputDeviceName = inputName;
        setup.bufferSize = bufferSize;
        setup.sampleRate = 0;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        setup.inputChannels.clear();
        if (inputName.isNotEmpty())
            setup.inputChannels.setRange (0, 2, true);
        return manager.setAudioDeviceSetup (setup, true);
    }

    juce::String defaultOutputName()
    {
        auto* type = manager.getCurrentDeviceTypeObject();
        const auto names = type->getDeviceNames (false);
        return names[juce::jmax (0, type->getDefaultDeviceIndex (false))];
    }

    juce::File folder { createUniqueTempFolder ("sound-server-test") };
    juce::AudioDeviceManager manager;
    ToneAndCapture callback;
};

struct OutputCase
{
    const char* label;
    bool defaultDevice; // else the server's own named device
    int bufferSize;     // 0: the device manager's choice
};

class SoundServerOutput : public SoundServerTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P (SoundServerOutput, PlaysFiveSecondsOfToneInRealTimeWithoutGaps)
{
    const auto& param = GetParam();
    const auto outputName = param.defaultDevice ? defaultOutputName() : juce::String ("PulseAudio Sound Server");
    // Counted from the device's very first block: a device that stalls after
    // filling its first buffer shows here.
    manager.addAudioCallback (&callback);
    ASSERT_EQ (openDevice (outputName, {}, param.bufferSize), juce::String());
    ASSERT_TRUE (pss::waitFor ([this] { return callback.callbackSamples.load() > 0; }, 5000));
    const auto paceStart = juce::Time::getMillisecondCounterHiRes();
    const auto paceStartSamples = callback.callbackSamples.load();
    pss::waitFor ([paceStart] { return juce::Time::getMillisecondCounterHiRes() - paceStart >= 3000.0; }, 4000);
    const auto pacedSeconds = (double) (callback.callbackSamples.load() - paceStartSamples) / callback.sampleRate;
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - paceStart) / 1000.0;
    EXPECT_NEAR (pacedSeconds / wallSeconds, 1.0, 0.05) << param.label << ": the device's first 3 s";

    const auto rawFile = folder.getChildFile ("output.raw");
    pss::OutputRecorder recorder (rawFile);
    ASSERT_TRUE (recorder.start());

    // Five seconds of wall time with the tone on.
    const auto toneStart = juce::Time::getMillisecondCounterHiRes();
    callback.sounding = true;
    pss::waitFor ([toneStart] { return juce::Time::getMillisecondCounterHiRes() - toneStart >= 5000.0; }, 6000);
    callback.sounding = false;

    // Wait until the recording holds the end of the tone and some silence after it.
    const bool toneEnded = pss::waitFor ([&rawFile]
    {
        const auto samples = rawFile.getSize() / (juce::int64) sizeof (float);
        return samples > (juce::int64) (5.6 * pss::recordingRate);
    }, 10000);
    const auto recording = recorder.stop();
    ASSERT_TRUE (toneEnded);

    const auto tone = pss::findTone (recording, pss::recordingRate);
    EXPECT_NEAR (tone.seconds, 5.0, 0.25) << param.label;
    // The output may only fall silent for as long as a callback came late: a
    // callback held up by the machine (a busy virtual machine's scheduler) can
    // empty a short buffer, but with callbacks on time any gap is the device's.
    const auto blockMs = 1000.0 * manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() / callback.sampleRate;
    const auto latenessMs = juce::jmax (0.0, callback.longestCallbackIntervalMs.load() - blockMs);
    EXPECT_LE (tone.longestGapMs, latenessMs) << param.label << ", at " << tone.gapAtSeconds << " s into the tone, "
                                       << manager.getCurrentAudioDevice()->getXRunCount() << " device under-runs, "
                                       << "callbacks at most " << callback.longestCallbackIntervalMs.load()
                                       << " ms apart for blocks of "
                                       << manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() << " samples";
    EXPECT_NEAR (tone.frequency, 440.0, 2.0) << param.label;
}

INSTANTIATE_TEST_SUITE_P (Devices, SoundServerOutput,
                          ::testing::Values (OutputCase { "default device, default buffer", true, 0 },
                                             OutputCase { "server device, default buffer", false, 0 },
                                             OutputCase { "server device, 4096 samples", false, 4096 }),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST_F (SoundServerTest, InputHearsToneFromInputSinkAndClosesWhenDropped)
{
    const auto toneFile = folder.getChildFile ("a440.wav");
    ASSERT_TRUE (pss::writeToneFile (toneFile, 440.0, 4.0, 0.5f, 48000));

    const auto recordersBefore = pss::countSourceOutputs();
    const auto deviceName = defaultOutputName();
    // The server's devices list the same names for both directions, so the
    // tuner can take its input from the output device.
    ASSERT_TRUE (manager.getCurrentDeviceTypeObject()->getDeviceNames (true).contains (deviceName));
    manager.addAudioCallback (&callback);
    ASSERT_EQ (openDevice (deviceName, deviceName, 0), juce::String());
    EXPECT_TRUE (pss::waitFor ([&] { return pss::countSourceOutputs() > recordersBefore; }, 5000));

    juce::ChildProcess player;
    ASSERT_TRUE (pss::startPlayingIntoInput (player, toneFile));

    std::vector<float> input;
    double heard = 0.0;
    const bool heardTone = pss::waitFor ([&]
    {
        callback.drainInput (input);
        constexpr int frame = 8192;
        if ((int) input.size() < frame)
            return false;
        const auto* last = input.data() + input.size() - frame;
        float peak = 0.0f;
        for (int i = 0; i < frame; ++i)
            peak = std::max (peak, std::abs (last[i]));
        heard = peak > 0.1f ? pss::zeroCrossingFrequency (last, frame, (int) callback.sampleRate) : 0.0;
        return std::abs (heard - 440.0) < 3.0;
    }, 10000);
    EXPECT_TRUE (heardTone) << "last estimate " << heard << " Hz";
    player.kill();

    // Dropping the input closes the server's recording stream; the output stays.
    ASSERT_EQ (openDevice (deviceName, {}, 0), juce::String());
    EXPECT_TRUE (pss::waitFor ([&] { return pss::countSourceOutputs() == recordersBefore; }, 5000));
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
}
} // namespace
